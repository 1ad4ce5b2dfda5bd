#!/usr/bin/env bash
# pelmora_require_display, as run.sh calls it: refuses with its reason when no display is set,
# and passes silently when one is.
# Usage: require_display_test.sh PROJECT_ROOT
set -uo pipefail
root="$1"
failures=0

# expect STATUS MESSAGE [VAR=VALUE...]: runs the check with only the given display variables set.
expect() {
    local want_status="$1" want_message="$2"
    shift 2
    local output status
    output=$(env -u DISPLAY -u WAYLAND_DISPLAY "$@" PELMORA_ROOT="$root" bash -c \
        'source "${PELMORA_ROOT}/tools/setup.sh" && pelmora_require_display' 2>&1)
    status=$?
    local verdict=ok
    if [ "$want_status" = fail ] && [ "$status" -eq 0 ]; then verdict="exit 0, wanted non-zero"; fi
    if [ "$want_status" = pass ] && [ "$status" -ne 0 ]; then verdict="exit $status, wanted 0"; fi
    if [ -n "$want_message" ] && [[ "$output" != *"$want_message"* ]]; then
        verdict="output '$output', wanted '$want_message'"
    fi
    if [ -z "$want_message" ] && [ -n "$output" ]; then verdict="output '$output', wanted none"; fi
    if [ "$verdict" != ok ]; then failures=$((failures + 1)); fi
    echo "${*:-(no display variables)}: ${verdict}"
}

reason="Pelmora opens a window: run it from a desktop session (DISPLAY is not set)"
expect fail "$reason"
expect fail "$reason" DISPLAY= WAYLAND_DISPLAY=
expect pass "" DISPLAY=:0
expect pass "" WAYLAND_DISPLAY=wayland-0

exit $((failures > 0))
