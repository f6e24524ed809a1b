// KORAVEL_HOT_PATH places a function in one stretch of its library's text together with
// the others a moved touch runs on the dial, from the window to the needle. Left where
// their files put them, those functions are spread over several times as many
// instruction-cache lines; side by side they need fewer, which counts when the cache is
// shared with other work, as a busy core's is.
// For out-of-line definitions only: an inline function's copies are merged by the linker
// and keep their own sections.
#pragma once

#define KORAVEL_HOT_PATH [[gnu::section(".text.hot.koravel")]]
