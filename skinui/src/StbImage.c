/* The image decoder, compiled as C: no exception passes through it, so it
   needs no unwind tables, and the linker can drop its unused functions. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
/* Nothing reads the decoder's reason for a failure; its texts cost 3 KB. */
#define STBI_NO_FAILURE_STRINGS
/* Only 8-bit pictures are asked for, and nothing sets the decoder's
   switches: no floating-point output and no per-thread switches. */
#define STBI_NO_LINEAR
#define STBI_NO_THREAD_LOCALS
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_ONLY_PSD
#define STBI_ONLY_PIC
#define STBI_ONLY_PNM
#include <stb_image.h>
