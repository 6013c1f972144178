# Reads a build folder's compile_commands.json (-DBUILD=<folder>) and writes
# <folder>/syntax-commands.txt: one line per source file of the tree, the
# file's own compile command turned into a syntax-only check of that file
# alone (no object file). Test files keep the test programs' precompiled
# header, as every build compiles them. Used by scripts/check-includes.
cmake_minimum_required(VERSION 3.25)
file(READ "${BUILD}/compile_commands.json" json)
string(JSON count LENGTH "${json}")
set(lines "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON source GET "${json}" ${i} file)
  # Files the build writes itself are not the tree's.
  cmake_path(IS_PREFIX BUILD "${source}" NORMALIZE generated)
  if(generated)
    continue()
  endif()
  string(JSON directory GET "${json}" ${i} directory)
  string(JSON command GET "${json}" ${i} command)
  string(REGEX REPLACE " -o [^ ]+" "" command "${command}")
  string(REGEX REPLACE " -c " " -fsyntax-only " command "${command}")
  string(APPEND lines "cd '${directory}' && ${command}\n")
endforeach()
file(WRITE "${BUILD}/syntax-commands.txt" "${lines}")
