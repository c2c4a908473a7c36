// The game's arithmetic on Windows is the Linux build's: float fields in SSE registers rounded
// at every step, expressions in the x87 80-bit long double. mingw-w64 on x86-64 gives both; a
// toolchain or flag that changes either stops the build here.
#include <cfloat>
#include <limits>

static_assert(std::numeric_limits<float>::digits == 24 && sizeof(float) == 4,
              "float is not IEEE single precision");
static_assert(std::numeric_limits<double>::digits == 53, "double is not IEEE double precision");
static_assert(std::numeric_limits<long double>::digits == 64 && LDBL_MAX_EXP == 16384,
              "long double is not the x87 80-bit extended type of the Linux build");
static_assert(FLT_EVAL_METHOD == 0, "float expressions are not evaluated in their own type");
#ifdef __FAST_MATH__
#error "fast-math changes the game's arithmetic"
#endif
#ifdef __FP_FAST_FMAF
#error "fused multiply-add would change the game's arithmetic"
#endif
