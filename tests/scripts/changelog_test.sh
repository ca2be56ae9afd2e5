#!/usr/bin/env bash
# CHANGELOG.md's newest release is the project's version and release day, from which the packages'
# changelogs and the AppStream release are made.
# Usage: changelog_test.sh SOURCE_DIR VERSION RELEASE_DATE
set -euo pipefail
source "$(dirname "$0")/../support/shell_test.sh"
changelog=$1/CHANGELOG.md
newest=$(grep -m1 -E '^## [0-9]' "$changelog" || true)
check "the newest release in CHANGELOG.md is $2 of $3 (it says: ${newest:-nothing})" "[ \"\$newest\" = \"## $2 ($3)\" ]"
check "CHANGELOG.md begins with the unreleased changes or that release" \
      "grep -m1 -E '^## ' \"$changelog\" | grep -qE '^## (Unreleased|$2 )'"
check_summary
