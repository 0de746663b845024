# OST_SANITIZE=ON builds every target with AddressSanitizer and UndefinedBehaviorSanitizer; the
# first finding stops the process (scripts/sanitize). Line tables (-g1) put file and line into the
# reports' stack traces.
option(OST_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(OST_SANITIZE)
  set(OST_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${OST_SANITIZE_FLAGS} -g1)
  add_link_options(${OST_SANITIZE_FLAGS})
endif()
