# A Debian 13 (trixie) root with Firebird 4, made by debootstrap from the Debian registry this
# machine's apt uses and nothing else, for running the program on the engine that Debian 13 ships.
# It lives outside the clone so that later runs on the same machine reuse it; it is made again when
# it is missing, when its recipe below changed, or when it is older than a week (Debian 13's point
# releases). Sourced by scripts/test-firebird4.
#
# debian13_root_ensure DEB: makes or reuses the root, installs DEB in it with apt (its dependencies
# resolved by Debian 13), and sets $debian13_root.
# debian13_in_root FOLDER COMMAND...: runs COMMAND as root inside the root, with FOLDER (an absolute
# path, the clone) seen at the same path, in a mount namespace of its own: every mount it makes ends
# with the command, however the command ends.

debian13_root=${DBUPDATE_DEBIAN13_ROOT:-/var/cache/dbupdate-test/debian13-firebird4}

# What the tests need beside the package and its dependencies, installed after the package so that
# the package's own dependencies are resolved on a system that has nothing else: Firebird 4's
# tools, the window's test library and translations, the locales' sources, the report's schema
# check, setpriv, the Firebird 3 engine for a Firebird 4 client configured to open Firebird 3
# databases through it (unused unless a test names it in the client's configuration), and an SSH
# server for the fleet's Debian 13 host (scripts/test-fleet).
debian13_root_packages=(
  firebird4.0-utils libqt6test6 qt6-translations-l10n locales python3-jsonschema util-linux
  firebird3.0-server-core openssh-server
)
debian13_root_recipe="trixie minbase; ${debian13_root_packages[*]}; recipe 2"

# The URI of the Debian archive among this machine's apt sources (one-line or deb822 form).
debian13_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null |
    sed -n -e 's/^deb \(\[[^]]*\] \)\{0,1\}\([^ ]*\) \([a-z]*\) .*/\2 \3/p' -e 's/^URIs: *\([^ ]*\).*/\1 -/p' |
    awk '$1 !~ /security/ && $1 ~ /debian\/?$/ { print $1; exit }')
  echo "${uri:-http://deb.debian.org/debian}"
}

debian13_root_is_current() {
  local stamp=$debian13_root/.dbupdate-root
  [ -f "$stamp" ] && [ "$(head -n1 "$stamp")" = "$debian13_root_recipe" ] &&
    [ -z "$(find "$stamp" -mtime +7)" ]
}

debian13_root_make() {
  local deb=$1 new=$debian13_root.new mirror
  mirror=$(debian13_mirror)
  echo "Making the Debian 13 root in $debian13_root from $mirror"
  # Never into a mount that a run cut short may have left (there should be none: see below).
  rm -rf --one-file-system "$new" "$debian13_root"
  mkdir -p "$(dirname "$new")"
  # In a mount namespace of its own, so that what debootstrap mounts in the root ends with it.
  unshare --mount --propagation private -- debootstrap --variant=minbase trixie "$new" "$mirror" >"$new.log" 2>&1 ||
    { tail -20 "$new.log"; return 1; }
  rm -f "$new.log"
  cp "$deb" "$new/tmp/"
  debian13_root=$new debian13_in_root / sh -ec "
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb")
    dpkg-query -W -f='\${Package}\n' >/var/lib/dbupdate-package-dependencies
    printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d  # no service starts in the root
    chmod +x /usr/sbin/policy-rc.d
    apt-get install -y -q --no-install-recommends ${debian13_root_packages[*]}
    apt-get clean
    printf 'en_US.UTF-8 UTF-8\nru_RU.UTF-8 UTF-8\n' >/etc/locale.gen
    locale-gen" >"$new.install.log" 2>&1 || { tail -30 "$new.install.log"; return 1; }
  rm -f "$new.install.log"
  echo "$debian13_root_recipe" >"$new/.dbupdate-root"
  mv "$new" "$debian13_root"
}

debian13_in_root() {
  local folder=$1
  shift
  mkdir -p "$debian13_root$folder"
  unshare --mount --propagation private -- sh -ec '
    root=$1 folder=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/dev/shm"
    [ "$folder" = / ] || mount --bind "$folder" "$root$folder"
    exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"' \
    sh "$debian13_root" "$folder" "$@"
}

debian13_root_ensure() {
  local deb=$1
  if debian13_root_is_current; then
    echo "Reusing the Debian 13 root in $debian13_root"
  else
    debian13_root_make "$deb" || return 1
  fi
  cp "$deb" "$debian13_root/tmp/"
  debian13_in_root / sh -ec "
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q --no-install-recommends /tmp/$(basename "$deb") >/tmp/install-package.log 2>&1 ||
      { cat /tmp/install-package.log; exit 1; }
    rm -f /tmp/$(basename "$deb")"
}
