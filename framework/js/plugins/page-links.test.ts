import { describe, expect, it } from 'vitest';
// The listener that the opener adds to every page, run against a stand-in document.
import script from '../../plugins/opener/src/page_links.js?raw';

interface FakeEvent {
  defaultPrevented: boolean;
  button: number;
  metaKey: boolean;
  altKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  composedPath(): unknown[];
  preventDefault(): void;
}

function page() {
  let listener: ((event: FakeEvent) => void) | undefined;
  const opened: unknown[] = [];
  const document = {
    baseURI: 'lumvo-app://localhost/index.html',
    addEventListener: (type: string, handler: (event: FakeEvent) => void) => {
      if (type === 'click') listener = handler;
    },
  };
  const window = {
    __BRIDGE__: {
      invoke: async (cmd: string, args: unknown) => {
        opened.push({ cmd, args });
        return null;
      },
    },
  };
  new Function('document', 'window', script)(document, window);
  return {
    opened,
    click(link: { href?: string; target?: string } | null, keys: Partial<FakeEvent> = {}) {
      const anchor = link && {
        nodeName: 'A',
        href: link.href ?? '',
        getAttribute: (name: string) => (name === 'target' ? link.target ?? null : null),
      };
      const path = [{ nodeName: 'SPAN' }, ...(anchor ? [anchor] : []), { nodeName: 'BODY' }];
      const event: FakeEvent = {
        defaultPrevented: false,
        button: 0,
        metaKey: false,
        altKey: false,
        ctrlKey: false,
        shiftKey: false,
        composedPath: () => path,
        preventDefault() {
          this.defaultPrevented = true;
        },
        ...keys,
      };
      listener!(event);
      return event.defaultPrevented;
    },
  };
}

describe('page links', () => {
  const cases: Array<[string, { href?: string; target?: string } | null, Partial<FakeEvent>, boolean]> = [
    ['a _blank https link', { href: 'https://lumvo.example/help', target: '_blank' }, {}, true],
    ['a _blank mailto link', { href: 'mailto:help@lumvo.example', target: '_blank' }, {}, true],
    ['a plain link with Ctrl', { href: 'http://localhost:47800/' }, { ctrlKey: true }, true],
    ['a plain link with Shift', { href: 'tel:+4312345' }, { shiftKey: true }, true],
    ['a _blank link with Alt', { href: 'https://lumvo.example', target: '_blank' }, { altKey: true }, false],
    ['a _blank link with Meta', { href: 'https://lumvo.example', target: '_blank' }, { metaKey: true }, false],
    ['a middle click', { href: 'https://lumvo.example', target: '_blank' }, { button: 1 }, false],
    ['a click a page handler already took', { href: 'https://lumvo.example', target: '_blank' }, { defaultPrevented: true }, true],
    ['a plain link without keys', { href: 'https://lumvo.example' }, {}, false],
    ['a _blank javascript: link', { href: 'javascript:alert(1)', target: '_blank' }, {}, false],
    ['a _blank link to the app itself', { href: '/settings', target: '_blank' }, {}, false],
    ['an anchor without href', { target: '_blank' }, {}, false],
    ['a click outside any link', null, {}, false],
  ];

  it.each(cases)('%s', (_name, link, keys, prevented) => {
    const tab = page();
    expect(tab.click(link, keys)).toBe(prevented);
    const handedOver = prevented && !keys.defaultPrevented;
    expect(tab.opened).toEqual(handedOver ? [{ cmd: 'plugin:opener|open_url', args: { url: new URL(link!.href!).href } }] : []);
  });
});
