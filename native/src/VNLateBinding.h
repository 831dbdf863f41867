#pragma once

// Functions of a shared library that the library calls only on some paths,
// bound when they are first called instead of when the library loads.
//
// VN_LATE_CALL(library, version, type, failure, name, (params), (args))
// defines the C function `name` with the header's own signature (so the
// compiler checks it against the declaration in scope). Its first call looks
// `name` up in library() (a dlopen handle, or null) at the given symbol
// version (or the default one for nullptr) and every call forwards to it; when
// the library or the symbol is missing, the call returns `failure`.
#include <dlfcn.h>

inline void* vnLateSymbol(void* library, const char* name, const char* version)
{
    if (library == nullptr)
        return nullptr;
    return version != nullptr ? ::dlvsym(library, name, version) : ::dlsym(library, name);
}

// A handle to the shared library soname, opened once by the function that
// holds it.
#define VN_LATE_LIBRARY(function, soname)                                          \
    static void* function()                                                        \
    {                                                                              \
        static void* const handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);       \
        return handle;                                                             \
    }

#define VN_LATE_CALL(library, version, type, failure, name, params, args)                               \
    extern "C" type name params                                                                         \
    {                                                                                                   \
        static const auto fn = reinterpret_cast<type(*) params>(vnLateSymbol(library(), #name, version)); \
        if (fn == nullptr)                                                                              \
            return failure;                                                                             \
        return fn args;                                                                                 \
    }

#define VN_LATE_VOID(library, version, name, params, args)                                              \
    extern "C" void name params                                                                         \
    {                                                                                                   \
        static const auto fn = reinterpret_cast<void(*) params>(vnLateSymbol(library(), #name, version)); \
        if (fn != nullptr)                                                                              \
            fn args;                                                                                    \
    }
