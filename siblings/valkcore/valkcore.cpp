// Our stand-in for the product's kernel library "Valkcore.dll", which the terminal loads before
// any trade-interface library. The terminal binds nothing from it; it only has to load.
extern "C" __attribute__((visibility("default"))) int ValkcoreVersion() { return 1; }
