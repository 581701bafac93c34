#!/usr/bin/env bash
# The revision a build names in --version, found from what a source tree
# has: a checkout's files without git (a plain .git, a worktree's .git file,
# packed refs, a detached HEAD), an archive made by `git archive`, and a
# tree that tells nothing (the release alone, never a placeholder); and
# the Release build of such a tree is free of compiler warnings.
#
#   source-revision-test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 src=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
hash=0123456789abcdef0123456789abcdef01234567
other=fedcba9876543210fedcba9876543210fedcba98

# The revision the module finds in TREE with no git on PATH.
revision_without_git() {
    env PATH=/nonexistent "$cmake" -DSOURCE_DIR="$1" -P "$src/cmake/source-revision.cmake" 2>&1
}

expect() {  # NAME WANTED GOT
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: wanted '$2', got '$3'"
        failures=$((failures + 1))
    else
        echo "ok   $1"
    fi
}

tree() {  # a fresh tree named $1 with the module's files
    mkdir -p "$scratch/$1/cmake"
    echo "$scratch/$1"
}

t=$(tree branch-ref)
mkdir -p "$t/.git/refs/heads" && echo "ref: refs/heads/main" >"$t/.git/HEAD" && echo $hash >"$t/.git/refs/heads/main"
expect "a branch's ref file" 0123456789 "$(revision_without_git "$t")"

t=$(tree packed)
mkdir -p "$t/.git" && echo "ref: refs/heads/main" >"$t/.git/HEAD"
printf '# pack-refs with: peeled fully-peeled sorted\n%s refs/heads/mainline\n%s refs/heads/main\n' $other $hash >"$t/.git/packed-refs"
expect "packed refs" 0123456789 "$(revision_without_git "$t")"

t=$(tree detached)
mkdir -p "$t/.git" && echo $other >"$t/.git/HEAD"
expect "a detached HEAD" fedcba9876 "$(revision_without_git "$t")"

t=$(tree worktree)
common="$scratch/worktree-common"
mkdir -p "$common/refs/heads" "$common/worktrees/w" && echo $hash >"$common/refs/heads/topic"
echo "ref: refs/heads/topic" >"$common/worktrees/w/HEAD" && echo "../.." >"$common/worktrees/w/commondir"
echo "gitdir: $common/worktrees/w" >"$t/.git"
expect "a worktree's .git file" 0123456789 "$(revision_without_git "$t")"

t=$(tree unborn)
mkdir -p "$t/.git" && echo "ref: refs/heads/main" >"$t/.git/HEAD"
expect "a branch without a commit" "" "$(revision_without_git "$t")"

t=$(tree archived)
echo $hash >"$t/cmake/source-revision.txt"
expect "an archive's filled-in revision" 0123456789 "$(revision_without_git "$t")"

t=$(tree unfilled)
echo '$Format:%H$' >"$t/cmake/source-revision.txt"
expect "a copied tree that tells nothing" "" "$(revision_without_git "$t")"

# The real thing: the source as `git archive` gives it, built in Release
# with no git on PATH, names the archived commit and builds without a
# compiler warning; the same tree with its revision file unfilled names the
# release alone.
if git -C "$src" rev-parse HEAD >/dev/null 2>&1; then
    commit=$(git -C "$src" rev-parse HEAD)
    mkdir "$scratch/archive" "$scratch/nogit"
    git -C "$src" archive HEAD | tar -x -C "$scratch/archive"
    for tool in /usr/bin/*; do [ "${tool##*/}" = git ] || ln -s "$tool" "$scratch/nogit/"; done
    version_of_archive() {
        rm -rf "$scratch/b"
        PATH=$scratch/nogit "$cmake" -S "$scratch/archive" -B "$scratch/b" -DCMAKE_BUILD_TYPE=Release \
            -DMENUTOOLS_TESTS=OFF >"$scratch/build.log" 2>&1
        PATH=$scratch/nogit "$cmake" --build "$scratch/b" --target lumeda -j4 >>"$scratch/build.log" 2>&1
        "$scratch/b/viewer/lumeda" --version
    }
    expect "an archived tree's --version" "lumeda 5.20 (build ${commit:0:10})" "$(version_of_archive)"
    expect "the Release build's warnings" "" "$(grep -i 'warning' "$scratch/build.log" | head -3)"
    echo '$Format:%H$' >"$scratch/archive/cmake/source-revision.txt"
    expect "a tree without a revision's --version" "lumeda 5.20" "$(version_of_archive)"
else
    echo "skip the archived tree: $src is not a git checkout"
fi

[ "$failures" -eq 0 ]
