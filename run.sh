#!/usr/bin/env bash
# Installs what is missing, builds the standalone app and starts it.
set -euo pipefail
PELMORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "${PELMORA_ROOT}/tools/setup.sh"

pelmora_ensure_packages "${PELMORA_PACKAGES[@]}"
pelmora_build "${PELMORA_ROOT}/build/release" Release Pelmora_Standalone -- -DPELMORA_BUILD_TESTS=OFF
pelmora_require_display

# JUCE's message loop quits at once on SIGINT, before the standalone wrapper saves the settings.
echo "Close the window to quit; Ctrl+C quits without saving the settings."

exec "${PELMORA_ROOT}/build/release/Pelmora_artefacts/Release/Standalone/Pelmora" "$@"
