// The probe's own object: the window-free libraries are linked into it whole (CMakeLists.txt).
extern "C" int CardyxLayeringProbe() { return 0; }
