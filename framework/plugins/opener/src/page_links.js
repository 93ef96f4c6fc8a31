// Added to every page of the application: a click on a link meant for another place (a
// "_blank" target, or Ctrl or Shift held) with a web, mail or phone URL is handed to the
// desktop's default handler instead of navigating the webview. Every other click, and
// any click a page handler has already taken care of, is left alone.
(function () {
  'use strict';
  const externalSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

  function linkOnPath(event) {
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    for (const node of path) {
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        return node;
      }
    }
    return null;
  }

  function linkUrl(link) {
    const href = typeof link.href === 'string' ? link.href : link.href && link.href.baseVal;
    if (!href) {
      return null;
    }
    try {
      return new URL(href, document.baseURI);
    } catch (error) {
      return null;
    }
  }

  document.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }
    const link = linkOnPath(event);
    if (!link) {
      return;
    }
    const target = link.getAttribute ? link.getAttribute('target') : link.target;
    if (target !== '_blank' && !event.ctrlKey && !event.shiftKey) {
      return;
    }
    const url = linkUrl(link);
    if (!url || !externalSchemes.includes(url.protocol)) {
      return;
    }
    event.preventDefault();
    window.__BRIDGE__.invoke('plugin:opener|open_url', { url: url.href }).catch(function (error) {
      console.error('[opener] could not open ' + url.href + ': ' + error);
    });
  });
})();
