#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo: each passes its validator without a remark, is
# translated into the updater's twelve languages, and agrees with the rest of the project.
# The metainfo is the one the build writes, whose newest release is the project's version and day.
# Usage: validate_desktop_files.sh entry SOURCE_DIR
#        validate_desktop_files.sh metainfo SOURCE_DIR BUILD_DIR PROJECT_VERSION RELEASE_DATE
set -uo pipefail
kind=$1
source_dir=$2
desktop=$source_dir/packaging/desktop
id=org.zeq_updater.updater
entry=$desktop/$id.desktop
metainfo=${3:-}/desktop/$id.metainfo.xml

# The eleven translations beside the English default, by the locale names of each format.
entry_locales=(fr de es it nl pt ru ja zh_CN zh_TW ko)

source "$(dirname "$0")/../support/shell_test.sh"

key() { grep -m1 "^$1=" "$entry" | cut -d= -f2-; }

# The updater's own name for a language resource's text line LINE, with %s filled in.
resource_line() { sed -n "${2}p" "$source_dir/source/localisation/resources/$1.txt" | sed 's/^"\(.*\)"\r\{0,1\}$/\1/; s/%s/ZEQ-470/'; }

case $kind in
entry)
    report=$(desktop-file-validate "$entry" 2>&1)
    status=$?
    check "desktop-file-validate has no remark${report:+: $report}" '[ $status = 0 ] && [ -z "$report" ]'
    for locale in "${entry_locales[@]}"; do
        check "Name and Comment in $locale" '[ -n "$(key "Name\[$locale\]")" ] && [ -n "$(key "Comment\[$locale\]")" ]'
    done
    # The menu says what the program's own screen says: its description line of each language.
    for pair in english: french:fr german:de spanish:es italian:it dutch:nl portuguese:pt russian:ru \
                japanese:ja simplified_chinese:zh_CN traditional_chinese:zh_TW korean:ko; do
        language=${pair%%:*}
        locale=${pair#*:}
        name=Comment${locale:+[$locale]}
        check "$name is the program's own $language description" \
              '[ "$(key "${name//[/\\[}")" = "$(resource_line "$language" 17 | sed "s/\.$//; s/。$//")" ]'
    done
    check "it starts the command zeq-updater, without a terminal" '[ "$(key Exec)" = zeq-updater ] && [ "$(key Terminal)" = false ]'
    check "its icon is the drawn one" '[ "$(key Icon)" = "$id" ] && [ -s "$desktop/$id.svg" ]'
    ;;
metainfo)
    version=$4
    day=$5
    report=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1)
    status=$?
    check "appstreamcli validate --no-net --pedantic: no remark ($(echo "$report" | tail -1))" \
          '[ $status = 0 ] && ! grep -q "^[EWIP]:" <<<"$report"'
    for locale in "${entry_locales[@]}"; do
        check "name and summary in $locale" \
              'grep -q "<name xml:lang=\"$locale\">" "$metainfo" && grep -q "<summary xml:lang=\"$locale\">" "$metainfo"'
    done
    check "its launchable is the desktop entry" 'grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"'
    check "the newest release is the project's version $version of $day" \
          '[ "$(grep -m1 -o "<release [^>]*>" "$metainfo")" = "<release version=\"$version\" date=\"$day\"/>" ]'
    check "it names both commands" 'grep -q "<binary>zeq-updater</binary>" "$metainfo" && grep -q "<binary>zequpd</binary>" "$metainfo"'
    vendor=$(grep -o "vendorID = 0x[0-9A-Fa-f]*" "$source_dir/source/device/DeviceIds.h" | cut -dx -f2)
    product=$(grep -o "productID = 0x[0-9A-Fa-f]*" "$source_dir/source/device/DeviceIds.h" | cut -dx -f2)
    check "the supported hardware is the device's USB identity ($vendor:$product)" \
          'grep -q "<modalias>usb:v${vendor^^}p${product^^}d\*</modalias>" "$metainfo"'
    ;;
*)
    echo "validate_desktop_files.sh: entry or metainfo" >&2
    exit 2
    ;;
esac

check_summary
