// module_anchor.cpp — the shared module's own translation unit; its code comes from the libraries.
