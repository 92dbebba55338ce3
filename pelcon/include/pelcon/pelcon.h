#pragma once
// The engine library's entry points as the PDF job program calls them.
// Records (init, setup, job, image-job and list records) are passed as untyped
// pointers: their byte layout belongs to the program, and the engine reads them
// by offset.
#include <cstdint>

#if defined(__GNUC__)
#define PELCON_API extern "C" __attribute__((visibility("default")))
#else
#define PELCON_API extern "C"
#endif

// OrxCreateDoc and OrxAddImage results.
inline constexpr int PELCON_OK = 0;
inline constexpr int PELCON_CANNOT_CREATE = 11;
inline constexpr int PELCON_NO_SUCH_FILE = 12;
inline constexpr int PELCON_INVALID_IMAGE = 13;
inline constexpr int PELCON_ALREADY_EXISTS = 17;

PELCON_API int OrxInit(void* initRecord, void** engineHandle);
PELCON_API void OrxSetPDFX4Setting(uint16_t bits);
PELCON_API void PlanarixNewHostFontList(void* engineHandle, void* hostFontListHead, int reserved,
                                        int ignoreStandardTrueType);
PELCON_API void PlanarixAddDiskStorageDevice(int diskNumber, const char* directory, int priority);
PELCON_API void PlanarixSetDisk0Prefix(const char* directory);
PELCON_API void OrxPageSkipEnable(void);
PELCON_API void OrxEnableProcessingInPageSkip(void);
PELCON_API void OrxPageSkipDisable(void);
PELCON_API void PlanarixEnableDistilling(void* engineHandle);
PELCON_API void PlanarixDisableDistilling(void* engineHandle);
PELCON_API void OrxEnableDynamicGeneration(int enable);
PELCON_API void OrxDisableOptimizationPStoPDF(int level);
PELCON_API int PlanarixServerRunJob(void* engineHandle, void* jobRecord);
PELCON_API void OrxConfigureImageJob(const void* imageJobConfig);
PELCON_API int OrxCreateDoc(const char* outputPath);
PELCON_API int OrxAddImage(const char* imagePath, float width, float height);
PELCON_API int OrxConvertPPMLtoPDF(const char* inputPath, const char* outputPath, void* engineHandle,
                                   void* jobRecord);
PELCON_API int OrxSaveDoc(void);
PELCON_API void PlanarixServerShutdown(void* engineHandle);
