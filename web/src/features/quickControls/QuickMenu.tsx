import type { Ref } from 'react';
import type { StepDirection } from './activateItem.ts';
import { QuickMenuHead } from './QuickMenuHead.tsx';
import { QuickMenuRow } from './QuickMenuRow.tsx';
import type { QuickMenu as QuickMenuShape, QuickMenuItem } from './quickMenuModel.ts';

export interface QuickMenuProps {
  readonly menu: QuickMenuShape;
  readonly image: string | undefined;
  readonly activeIndex: number;
  readonly menuRef: Ref<HTMLDivElement>;
  readonly onHighlight: (index: number) => void;
  readonly onRun: (item: QuickMenuItem, direction?: StepDirection) => void;
}

/** The menu of one toy: its head, then its groups of rows with a line between them. */
export function QuickMenu({ menu, image, activeIndex, menuRef, onHighlight, onRun }: QuickMenuProps) {
  let index = 0;
  return (
    <div ref={menuRef} className="toy-menu" role="menu" aria-label={`${menu.title} quick controls`}>
      <QuickMenuHead title={menu.title} summary={menu.summary} image={image} />
      {menu.groups.map((group) => (
        <div className="toy-menu-group" key={group[0]?.id}>
          {group.map((item) => {
            const rowIndex = index++;
            return (
              <QuickMenuRow
                key={item.id}
                item={item}
                active={rowIndex === activeIndex}
                onHighlight={() => onHighlight(rowIndex)}
                onRun={(direction) => onRun(item, direction)}
              />
            );
          })}
        </div>
      ))}
    </div>
  );
}
