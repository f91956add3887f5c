# libjpeg-turbo as the screen saver uses it, applied by scripts/setup to the library's jmorecfg.h:
# no floating-point DCT and no colour quantization, which only a caller that asks for them (we
# never do) reaches, but which the decoder's set-up names, so that the linker keeps them.
s/^#define DCT_FLOAT_SUPPORTED\b/#undef DCT_FLOAT_SUPPORTED/
s/^#define QUANT_1PASS_SUPPORTED\b/#undef QUANT_1PASS_SUPPORTED/
s/^#define QUANT_2PASS_SUPPORTED\b/#undef QUANT_2PASS_SUPPORTED/
