// Makes the page's own elements (endings.js, map.js): `tag` with `props` (text: its text;
// hidden, className, dateTime, tabIndex: those properties; anything else an attribute) and
// `children` appended.
function cooldadElement(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') {
      node.textContent = v;
    } else if (k === 'hidden' || k === 'className' || k === 'dateTime' || k === 'tabIndex') {
      node[k] = v;
    } else {
      node.setAttribute(k, v);
    }
  }
  for (const child of children) node.append(child);
  return node;
}
globalThis.cooldadElement = cooldadElement;
