#pragma once

#ifdef _WIN32
#define VORN_EXPORT __declspec(dllexport)
#define VORN_IMPORT __declspec(dllimport)
#else
#define VORN_EXPORT __attribute__((visibility("default")))
#define VORN_IMPORT VORN_EXPORT
#endif

#ifdef vornCore_EXPORTS
#define VORN_CORE_API VORN_EXPORT
#else
#define VORN_CORE_API VORN_IMPORT
#endif

// Marks the one function through which the host enters a plug-in.
#define VORN_PLUGIN_ENTRY extern "C" VORN_EXPORT
