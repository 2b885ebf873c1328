#pragma once

// Marks a function that the module exports by name.
#define PAKMODULE_EXPORT extern "C" __attribute__((visibility("default")))
