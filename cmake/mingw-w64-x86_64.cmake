# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (POSIX thread model, for std::thread
# and std::jthread). TRACORA_WINDOWS_DEPS names the folder scripts/windows/deps.sh installs the
# dependencies into (libcurl, GoogleTest, JSON, Qt); they are searched there and in MinGW's own
# folder, never among the host's libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

if(NOT TRACORA_WINDOWS_DEPS AND DEFINED ENV{TRACORA_WINDOWS_DEPS})
  set(TRACORA_WINDOWS_DEPS $ENV{TRACORA_WINDOWS_DEPS})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TRACORA_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
if(TRACORA_WINDOWS_DEPS)
  foreach(parte curl googletest json simpleini qt)
    list(APPEND CMAKE_FIND_ROOT_PATH ${TRACORA_WINDOWS_DEPS}/${parte})
  endforeach()
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
