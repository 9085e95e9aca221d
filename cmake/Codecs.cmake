# The payload's codecs, built from Debian's sources into every build:
#  - the LZMA SDK 9.22 (public domain), from the lzma-dev package, which
#    installs its C sources under /usr/include/lzma;
#  - libdeflate 1.14 (MIT), from its Debian source package, which
#    tools/install-deps.sh fetches, checks and unpacks.
# The decoders go into setup.exe; the encoders only into the packaging tool
# and the tests. Each is a static library of its own, so that a program links
# only what it calls.
set(KESTROW_LZMA_SDK_DIR /usr/include/lzma CACHE PATH "The LZMA SDK's C sources (Debian's lzma-dev)")
set(KESTROW_LIBDEFLATE_DIR /usr/local/src/kestrow-deps/libdeflate-1.14 CACHE PATH
    "libdeflate's sources (fetched by tools/install-deps.sh)")
foreach(source ${KESTROW_LZMA_SDK_DIR}/LzmaDec.c ${KESTROW_LIBDEFLATE_DIR}/lib/deflate_decompress.c)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: run tools/install-deps.sh as root")
    endif()
endforeach()

# Debian's sources are built as they are: their warnings are not ours.
set(codec_options -w)

add_library(lzma_decoder STATIC ${KESTROW_LZMA_SDK_DIR}/LzmaDec.c)
target_include_directories(lzma_decoder SYSTEM PUBLIC ${KESTROW_LZMA_SDK_DIR})
target_compile_options(lzma_decoder PRIVATE ${codec_options})

add_library(lzma_encoder STATIC ${KESTROW_LZMA_SDK_DIR}/LzmaEnc.c ${KESTROW_LZMA_SDK_DIR}/LzFind.c)
target_include_directories(lzma_encoder SYSTEM PUBLIC ${KESTROW_LZMA_SDK_DIR})
# One thread: the SDK's multithreaded match finder needs its threading sources.
target_compile_definitions(lzma_encoder PRIVATE _7ZIP_ST)
target_compile_options(lzma_encoder PRIVATE ${codec_options})

set(libdeflate_common ${KESTROW_LIBDEFLATE_DIR}/lib/utils.c ${KESTROW_LIBDEFLATE_DIR}/lib/x86/cpu_features.c
    ${KESTROW_LIBDEFLATE_DIR}/lib/arm/cpu_features.c)
add_library(deflate_decoder STATIC ${KESTROW_LIBDEFLATE_DIR}/lib/deflate_decompress.c ${libdeflate_common})
add_library(deflate_encoder STATIC ${KESTROW_LIBDEFLATE_DIR}/lib/deflate_compress.c ${libdeflate_common})
foreach(codec deflate_decoder deflate_encoder)
    target_include_directories(${codec} SYSTEM PUBLIC ${KESTROW_LIBDEFLATE_DIR})
    target_compile_options(${codec} PRIVATE ${codec_options})
endforeach()
