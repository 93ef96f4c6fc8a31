// The compiled library underneath libsodium-wrappers ships without types. Its default
// export starts one more instance of the library, with its own WebAssembly memory, each
// time it is called; `moduleArgs` becomes that instance's module object.
declare module 'libsodium' {
  const startLibsodium: (moduleArgs: { getRandomValue: () => number }) => Promise<unknown>;
  export default startLibsodium;
}
