# Adds the generated microcode to a target. Every preset cross-compiles, so the generator is built here
# with the build host's own compiler.
find_program(Q770_HOST_CXX NAMES g++ c++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)

function(add_microcode target)
    set(folder ${CMAKE_BINARY_DIR}/microcode)
    file(MAKE_DIRECTORY ${folder}/vertex_engine)

    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/microcode/*.cpp)
    foreach(source IN LISTS sources)
        cmake_path(GET source STEM stem)
        set(object ${folder}/${stem}.o)
        add_custom_command(OUTPUT ${object}
            COMMAND ${CMAKE_CXX_COMPILER_LAUNCHER} ${Q770_HOST_CXX} -std=c++20 -Wall -Wextra -Wshadow -Werror
                    -I${PROJECT_SOURCE_DIR} -I${PROJECT_SOURCE_DIR}/driver -MD -MF ${object}.d
                    -c ${source} -o ${object}
            WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
            DEPENDS ${source}
            DEPFILE ${object}.d
            COMMENT "Building the microcode generator's ${stem}.o")
        list(APPEND objects ${object})
    endforeach()

    set(generated ${folder}/vertex_engine/pieces.h ${folder}/built_in.cpp)
    add_custom_command(OUTPUT ${generated}
        COMMAND ${Q770_HOST_CXX} ${objects} -o ${folder}/generate_microcode
        COMMAND ${folder}/generate_microcode ${generated}
        BYPRODUCTS ${folder}/generate_microcode
        DEPENDS ${objects}
        COMMENT "Generating the microcode")

    target_sources(${target} PRIVATE ${generated})
    target_include_directories(${target} PUBLIC ${folder})
endfunction()
