# Cross build for 32-bit ARM Linux, ARMv7 with hard float (Raspberry Pi OS
# 32-bit, Debian armhf) with Debian's g++-arm-linux-gnueabihf; tests and
# packages run the ARM programs through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
