import './styles/index.css';

// The framework tells every page its window's label when the page starts; until the
// window bootstrap exists, the entry only reports it.
const bridge = (window as { __BRIDGE__?: { label?: string } }).__BRIDGE__;
console.info(`[lumvo] window ${bridge?.label ?? '(no label)'}`);
