/** The size and sound of a desk toy, or those for the next toy to add. */
export interface ToySettings {
  readonly scale: number;
  readonly volume: number;
  readonly sound: boolean;
}
