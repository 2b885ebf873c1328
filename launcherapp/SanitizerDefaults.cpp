// Defaults of the address sanitizer for the program. Qt WebEngine's own
// Chromium code deletes some objects through a base of another size, which
// the sanitizer reports as a type mismatch on every page teardown; that
// check is off. ASAN_OPTIONS still overrides each flag.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif
