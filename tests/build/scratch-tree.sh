# Sourced by the build tests that change sources: a scratch copy of the
# sources in $scratch/src (without build trees or version control),
# configured without the tests in $scratch/build; it goes when the test
# ends. Expects $cmake and $src.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/src"
tar -C "$src" --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$scratch/src" -xf -
"$cmake" -S "$scratch/src" -B "$scratch/build" -DMENUTOOLS_TESTS=OFF >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; exit 1; }
