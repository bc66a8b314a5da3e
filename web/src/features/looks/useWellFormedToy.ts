import { useMemo } from 'react';
import { wellFormedToy, type WellFormedToy } from '../../rules/wellFormedToy.ts';
import type { ToyInstance } from '../../types/bridge.ts';

/** The toy as the look controls read it, worked out again only when the toy object changes. */
export const useWellFormedToy = (toy: ToyInstance | null | undefined): WellFormedToy | null =>
  useMemo(() => wellFormedToy(toy), [toy]);
