import("./chunk-Zz9-_0aB.js").then((m) => m.start());
