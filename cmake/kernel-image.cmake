# Links the driver's objects into Q770QXd.DLL, a kernel-mode image, with Q770QXd.map beside it.

# The compiler's names end in the bytes of their arguments; -k imports them without.
set(imports_definition ${PROJECT_SOURCE_DIR}/driver/platform/win32k.def)
add_custom_command(OUTPUT libwin32k.a
    COMMAND ${CMAKE_DLLTOOL} -k --deterministic-libraries --temp-prefix win32k -d ${imports_definition} -l libwin32k.a
    DEPENDS ${imports_definition})
add_custom_target(win32k_imports DEPENDS libwin32k.a)

# CMake's own rule would add the user-mode libraries and its own image version.
set(CMAKE_CXX_CREATE_SHARED_MODULE "<CMAKE_CXX_COMPILER> <LINK_FLAGS> -o <TARGET> <OBJECTS> <LINK_LIBRARIES>")
set(CMAKE_CXX_STANDARD_LIBRARIES "")

set(linker_script ${CMAKE_CURRENT_LIST_DIR}/kernel-image.ld)
add_library(Q770QXd MODULE)
set_target_properties(Q770QXd PROPERTIES PREFIX "" SUFFIX .DLL LINK_DEPENDS ${linker_script})
add_dependencies(Q770QXd win32k_imports)
target_link_libraries(Q770QXd PRIVATE q770_driver ${CMAKE_BINARY_DIR}/libwin32k.a gcc)
target_link_options(Q770QXd PRIVATE
    -shared -nostdlib LINKER:--script=${linker_script}
    LINKER:--subsystem=native:5.0,--major-os-version=5,--minor-os-version=0
    LINKER:--entry=_DrvEnableDriver@12,--image-base=0x10000
    LINKER:--exclude-all-symbols,--disable-auto-import,--disable-runtime-pseudo-reloc
    LINKER:--disable-dynamicbase,--disable-nxcompat,--enable-reloc-section
    LINKER:--no-insert-timestamp,--strip-all,-Map=Q770QXd.map,--fatal-warnings)
