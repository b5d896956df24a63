// decoy_module.cpp — a shared library that is not a module (it registers nothing), put under a
// module's name on the loader's search path by the tests of --module.
extern "C" __attribute__((visibility("default"))) int VireonixDecoyLibrary() { return 1; }
