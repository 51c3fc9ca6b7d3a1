# Warnings, hardening and sanitizers for every target of the project (the fuzz targets have their own
# project and flags).

add_compile_options(
  -Wall -Wextra -Wshadow -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual
  -Wconversion -Wsign-conversion)
if(VOVAVEV_WERROR)
  add_compile_options(-Werror)
endif()

# Hardening: stack protector, full RELRO and position-independent executables everywhere; the checked
# string and memory functions where the optimiser can see the sizes (they need -O1 or more).
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong
  "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>" "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
add_link_options(-Wl,-z,relro -Wl,-z,now)

# AddressSanitizer and UndefinedBehaviorSanitizer for the whole tree; undefined behaviour stops the program
# so that a test meeting it fails.
if(VOVAVEV_SANITIZE)
  set(VOVAVEV_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${VOVAVEV_SANITIZER_FLAGS})
  add_link_options(${VOVAVEV_SANITIZER_FLAGS})
endif()
