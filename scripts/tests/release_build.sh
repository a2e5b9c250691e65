#!/usr/bin/env bash
# The release the release tests check, both architectures, made as a
# release is made: in a fresh clone, with a built-in package publisher and
# signed.
#   release_build.sh <source tree> <folder> <PKCS#12 file> <password>
# The clone is <folder>/Melvane, at the source tree's commit; changes of the
# tree that are not committed yet are committed there, so that they are
# checked too and the clone can be cloned again. Each size report goes to
# <folder>/report-<arch>.txt.
set -euo pipefail
source_tree="$1"
folder="$2"
pfx="$3"
password="$4"
rm -rf "$folder"
mkdir -p "$folder"
clone="$folder/Melvane"
git clone --quiet --no-checkout "$source_tree" "$clone"
git -C "$clone" -c advice.detachedHead=false checkout --quiet "$(git -C "$source_tree" rev-parse HEAD)"
git -C "$source_tree" diff --binary HEAD >"$folder/changes.diff"
if [ -s "$folder/changes.diff" ] || [ -n "$(git -C "$source_tree" ls-files --others --exclude-standard)" ]; then
    git -C "$clone" apply "$folder/changes.diff"
    git -C "$source_tree" ls-files -z --others --exclude-standard | (cd "$source_tree" && xargs -0 -r cp --parents -t "$clone")
    git -C "$clone" add -A
    git -C "$clone" -c user.name="release check" -c user.email=release-check@localhost \
        commit --quiet -m "The source tree's changes, as the release check found them"
fi

for arch in i686 x86_64; do
    (cd "$clone" && MELVANE_PACKAGE_PUBLISHER="Melvane Release Check" MELVANE_SIGN_PFX="$pfx" \
        MELVANE_SIGN_PASSWORD="$password" MELVANE_SIGN_TIMESTAMP_URL="" ./run release --arch "$arch") \
        >"$folder/report-$arch.txt" 2>"$folder/build-$arch.log" ||
        { tail -n 30 "$folder/build-$arch.log"; echo "the $arch release failed"; exit 1; }
    cat "$folder/report-$arch.txt"
done
