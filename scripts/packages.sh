# Sourced by the project's scripts: installs the Debian packages named that are not yet there.
require_debian_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "error: missing Debian packages: ${missing[*]} (run as root or install them)" >&2
        exit 1
    fi
    # One index update per run, shared with the scripts this one starts.
    if [ -z "${VORLET_APT_UPDATED:-}" ]; then
        apt-get update -qq
        export VORLET_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}
