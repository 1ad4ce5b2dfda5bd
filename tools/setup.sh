# Shared by run.sh and test.sh: installs what is missing from Debian's packages and builds.
# Sourced, not run.

PELMORA_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source
    libasound2-dev libjack-jackd2-dev
    libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev
    libxrender-dev
    libgtest-dev
    # The whole-app tests: a private JACK server, a virtual display, and a font for the editor.
    jackd2 xvfb fonts-dejavu-core
    # The state loader's fuzzer.
    clang libclang-rt-14-dev
)

pelmora_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: installing packages needs root or sudo: $*" >&2
        return 1
    fi
}

# Installs the named Debian packages that are not installed yet; does nothing when all are.
pelmora_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing Debian packages: ${missing[*]}"
    pelmora_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    pelmora_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

pelmora_jobs() {
    nproc 2>/dev/null || echo 2
}

# Build directories differ, but JUCE's sources and flags do not: let ccache share objects.
export CCACHE_BASEDIR="${PELMORA_ROOT}"
export CCACHE_NOHASHDIR=1

# pelmora_build DIR BUILD_TYPE [TARGET...] [-- CMAKE_ARGS...]
pelmora_build() {
    local dir="$1" type="$2"
    shift 2
    local targets=() args=()
    while [ $# -gt 0 ]; do
        if [ "$1" = "--" ]; then shift; args=("$@"); break; fi
        targets+=("$1"); shift
    done
    # Configured every time, so a changed -D option takes effect; with a cache this is quick.
    cmake -S "${PELMORA_ROOT}" -B "${dir}" -G Ninja -DCMAKE_BUILD_TYPE="${type}" "${args[@]}"
    local target_args=()
    local t
    for t in "${targets[@]}"; do target_args+=(--target "$t"); done
    cmake --build "${dir}" --parallel "$(pelmora_jobs)" "${target_args[@]}"
}

# The app opens a window; with no display to open it on, JUCE's standalone wrapper crashes
# without a word. Says why instead, and fails.
pelmora_require_display() {
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "Pelmora opens a window: run it from a desktop session (DISPLAY is not set)" >&2
        return 1
    fi
}
