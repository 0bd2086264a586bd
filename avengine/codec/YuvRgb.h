// I420 <-> RGB24 by table lookups in 16.16 fixed point (BT.601). RGB rows are bottom-up:
// picture row 0 is the last output row.
#pragma once

#include <cstddef>
#include <cstdint>

struct AvsYuvPlanes {
    const uint8_t* y;
    const uint8_t* u;
    const uint8_t* v;
    int yStride;
    int uStride;
    int vStride;
};

// Builds the tables once per process (thread-safe).
void AvsBuildYuvTables();

// Converts a width x height picture (any size, odd included; chroma planes are
// (width+1)/2 x (height+1)/2). Returns false, writing nothing, when rgbCapacity is
// below width x height x 3. Uses the fastest kernel the processor has (unless a test or
// benchmark forced another); every kernel gives the bytes of the tables.
bool AvsI420ToRgb24(const AvsYuvPlanes& in, int width, int height, uint8_t* rgb, size_t rgbCapacity);

// The conversion kernels: the tables, and vector forms of the same arithmetic.
enum class AvsYuvKernel { kTable, kSse41, kAvx2, kAvx512 };
bool AvsYuvKernelAvailable(AvsYuvKernel kernel);
// The fastest kernel this processor has.
AvsYuvKernel AvsBestYuvKernel();
// For tests and benchmarks: AvsI420ToRgb24, and with it the video decoder, takes `kernel`
// from now on (AvsBestYuvKernel() goes back); false, changing nothing, when the processor
// lacks it.
bool AvsForceYuvKernel(AvsYuvKernel kernel);
// AvsI420ToRgb24 with the given kernel; false also when the processor lacks it.
bool AvsI420ToRgb24With(AvsYuvKernel kernel, const AvsYuvPlanes& in, int width, int height, uint8_t* rgb,
                        size_t rgbCapacity);

// The encode direction: RGB24 (bottom-up) into contiguous I420 (w*h + 2*(w/2)*(h/2)),
// even sizes only; false when a capacity is too small.
bool AvsRgb24ToI420(const uint8_t* rgb, size_t rgbSize, int width, int height, uint8_t* i420, size_t i420Capacity);
