// Running one row of the quick menu: its command goes to the connection (which shows the change in
// the menu at once), and a row that does not keep the menu open closes it without waiting.
import type { EngineCommand, EngineReply } from '../../types/bridge.ts';
import type { QuickMenuItem } from './quickMenuModel.ts';

export type StepDirection = 'down' | 'up';

export interface MenuCalls {
  readonly command: (command: EngineCommand) => Promise<EngineReply>;
  readonly menuClose: () => void;
  readonly menuCustomize: (toyId: string) => void;
}

export function activateItem(
  toyId: string | undefined,
  item: QuickMenuItem,
  calls: MenuCalls,
  direction?: StepDirection,
): void {
  if (toyId === undefined) return;
  if (item.kind === 'customize') {
    calls.menuCustomize(toyId);
    return;
  }
  const command = item.kind === 'stepper' ? item.step?.[direction ?? 'up'] : item.command;
  if (command) void calls.command(command);
  if (!item.keepOpen) calls.menuClose();
}
