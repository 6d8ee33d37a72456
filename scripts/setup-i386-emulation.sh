#!/usr/bin/env bash
# Makes a kernel that starts no 32-bit program (booted with ia32_emulation=off, or a hypervisor
# without a 32-bit mode) start them through qemu's user-mode emulation of a 32-bit CPU, so that
# 32-bit Wine, itself a 32-bit Linux program, runs the 32-bit Windows build: the programs that
# go into the zip. Run by setup.sh once wine32 is installed; a machine that runs 32-bit programs
# natively gets none of it. Safe to run twice. Where it cannot (not root and no sudo, no
# binfmt_misc), it says so in one line and returns 0: the tests then use the x86_64 build.
#
# Why these pieces:
# - qemu-user from bookworm-backports (qemu 10): bookworm's own qemu 7.2 crashes or hangs 32-bit
#   Wine programs that start threads. It comes alone, with --no-install-recommends: its
#   recommended qemu-user-binfmt would register some thirty other architectures. Nothing else
#   comes from that suite (a pin keeps it so, and the install is checked with apt-get -s first).
# - One binfmt_misc registration, for i386, with the F flag: the kernel opens the emulator when
#   it is registered, so the registration works inside any mount namespace, and a registration
#   made before qemu was upgraded still runs the old binary: it is replaced.
set -euo pipefail

# The kernel's registration name, and the ELF header an i386 program starts with (the magic and
# mask of qemu's own qemu-binfmt-conf.sh).
binfmt_dir=/proc/sys/fs/binfmt_misc
entry_name=qemu-i386
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
emulator=/usr/bin/qemu-i386
wine32_loader=/usr/lib/wine/wine
backports_list=/etc/apt/sources.list.d/kxconvert-bookworm-backports.sources
backports_pin=/etc/apt/preferences.d/kxconvert-bookworm-backports

say() { echo "32-bit programs: $*"; }
cannot() {
  say "$* The Windows tests run on the x86_64 build under 64-bit Wine instead."
  exit 0
}

if [ "$(id -u)" -eq 0 ]; then
  as_root() { "$@"; }
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root() { sudo "$@"; }
else
  as_root() { return 1; }
fi
have_root() { [ "$(id -u)" -eq 0 ] || { command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; }; }
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get "$@" </dev/null; }

# True when the kernel starts the 32-bit Wine loader (natively or through a registered emulator).
wine32_starts() { "$wine32_loader" --version >/dev/null 2>&1; }

[ -x "$wine32_loader" ] || { say "32-bit Wine ($wine32_loader) is not installed; nothing to do."; exit 0; }

# The version line of the emulator the kernel runs for i386 programs: qemu's user mode answers
# QEMU_VERSION in its environment with its version instead of running the program.
registered_version() { QEMU_VERSION=1 "$wine32_loader" 2>/dev/null | head -n 1 || true; }

# qemu 8 or later: 7.2 crashes threaded 32-bit Wine programs.
recent_qemu() { echo "$1" | grep -Eq 'version ([89]|[1-9][0-9])\.'; }

# A machine whose kernel runs 32-bit programs itself needs none of this (a registered emulator
# answers QEMU_VERSION; the native loader does not). One whose registration runs the installed
# qemu is done already.
if wine32_starts; then
  current=$(registered_version)
  case "$current" in
    qemu-i386*) recent_qemu "$current" && [ "$current" = "$("$emulator" --version 2>/dev/null | head -n 1)" ] && exit 0 ;;
    *) exit 0 ;;
  esac
fi

have_root || cannot "this kernel starts none natively, and making it start them through qemu needs root (or sudo without a password)."

# qemu-user from bookworm-backports, alone.
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ "$codename" != bookworm ]; then
  # Later Debian releases carry a qemu-user (9 or later) that runs threaded Wine programs.
  suite=""
else
  suite=bookworm-backports
fi
if ! dpkg-query -W -f='${Status}' qemu-user 2>/dev/null | grep -q 'install ok installed' ||
   ! recent_qemu "$("$emulator" --version 2>/dev/null | head -n 1)"; then
  if [ -n "$suite" ]; then
    if [ ! -f "$backports_list" ]; then
      say "adding Debian's $suite suite (Debian's archive and keyring) for qemu-user alone,"
      say "because bookworm's own qemu 7.2 crashes 32-bit Wine programs that start threads."
      printf 'Types: deb\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$suite" | as_root tee "$backports_list" >/dev/null
    fi
    # Only qemu-user is taken from that suite, now and at later upgrades.
    printf 'Package: *\nPin: release n=%s\nPin-Priority: 1\n\nPackage: qemu-user\nPin: release n=%s\nPin-Priority: 500\n' \
      "$suite" "$suite" | as_root tee "$backports_pin" >/dev/null
    apt_get update -qq
    plan=$(apt_get install -s -y --no-install-recommends qemu-user)
    others=$(echo "$plan" | awk -v s="$suite" '/^Inst / && index($0, s) && $2 != "qemu-user" { print $2 }')
    if [ -n "$others" ]; then
      cannot "installing qemu-user from $suite would also take $(echo $others) from it; not done."
    fi
  fi
  say "installing qemu-user ${suite:+from $suite }without its recommendations (only i386 gets registered)."
  apt_get install -y -qq --no-install-recommends qemu-user
fi
[ -x "$emulator" ] || cannot "qemu-user is installed but $emulator is missing."

# binfmt_misc: mounted when the kernel has it.
if [ ! -e "$binfmt_dir/register" ]; then
  say "mounting the kernel's binfmt_misc at $binfmt_dir (where emulators are registered)."
  as_root mount -t binfmt_misc binfmt_misc "$binfmt_dir" 2>/dev/null ||
    cannot "this kernel starts none natively, and binfmt_misc cannot be mounted here (a container without it?)."
fi

# The i386 registration: made when missing, replaced when it runs another emulator than the one
# installed (an older qemu kept open by F, or another package's interpreter).
wanted=$("$emulator" --version | head -n 1)
current=""
[ -e "$binfmt_dir/$entry_name" ] && current=$(registered_version)
if [ "$current" != "$wanted" ] || ! grep -qx "interpreter $emulator" "$binfmt_dir/$entry_name"; then
  if [ -e "$binfmt_dir/$entry_name" ]; then
    say "replacing the kernel's $entry_name registration (it ran: ${current:-another program})."
    echo -1 | as_root tee "$binfmt_dir/$entry_name" >/dev/null
  fi
  say "registering $emulator with the kernel's binfmt_misc for i386 programs only."
  printf ':%s:M::%s:%s:%s:F\n' "$entry_name" "$i386_magic" "$i386_mask" "$emulator" |
    as_root tee "$binfmt_dir/register" >/dev/null
fi

wine32_starts || cannot "32-bit Wine still does not start through $emulator."
