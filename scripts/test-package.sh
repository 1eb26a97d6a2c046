#!/usr/bin/env bash
# The package stage of scripts/test.sh: builds the Debian package with scripts/package.sh and
# checks it: the file list, the control fields, the AppStream file and its screenshot, the
# desktop entry, the udev rule, lintian, an install into a throw-away root and its removal, each
# program's --help, --version and refusal of an unknown option without a display, the manual
# pages (and that they name no file the package lacks) and the bash completion. Ends with
# "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
check() { # check NAME COMMAND...: runs COMMAND, counts it, shows its output when it fails
    local name=$1 output
    shift
    if output=$("$@" 2>&1); then
        passed=$((passed + 1))
        echo "ok   $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        [ -z "$output" ] || printf '%s\n' "$output" | sed 's/^/     /'
    fi
}

version=$(sed -n 's/^project(VexaTun VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=$(bash scripts/package.sh "$work/out" | tail -n 1)
echo "== checking $deb"

named_after_the_version() {
    [ "$(basename "$deb")" = "vexatun_${version}_${arch}.deb" ] || {
        echo "expected vexatun_${version}_${arch}.deb"
        return 1
    }
}
check "file name" named_after_the_version

control_fields() {
    local field expected
    for field in Package:vexatun "Version:$version" "Architecture:$arch"; do
        expected=${field#*:}
        [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "$expected" ] || {
            echo "${field%%:*} is not $expected"
            return 1
        }
    done
    # The dependencies come from the libraries the binaries link, libusb (loaded when a
    # programmer is looked for) and the Qt SVG plugins (the window's icon).
    local depends
    depends=$(dpkg-deb -f "$deb" Depends)
    for lib in libc6 libqt6core6 libqt6widgets6 libusb-1.0-0 libqt6svg6; do
        grep -q "\b$lib\b" <<<"$depends" || {
            echo "Depends lacks $lib: $depends"
            return 1
        }
    done
}
check "control fields" control_fields

dpkg-deb -c "$deb" >"$work/contents"
awk '{ print $NF }' "$work/contents" | sed 's|^\./|/|' >"$work/paths"
file_list() {
    local path missing=0
    local expected=(
        /usr/bin/vexatun /usr/bin/vexatun-cli /usr/bin/zolbrak
        /usr/share/applications/example.vexatun.VexaTun.desktop
        /usr/share/metainfo/example.vexatun.VexaTun.metainfo.xml
        /usr/share/icons/hicolor/scalable/apps/vexatun.svg
        /usr/share/man/man1/vexatun.1.gz /usr/share/man/man1/vexatun-cli.1.gz
        /usr/share/man/man1/zolbrak.1.gz
        /usr/share/bash-completion/completions/vexatun-cli
        /usr/lib/udev/rules.d/60-vexatun.rules
        /usr/share/doc/vexatun/copyright /usr/share/doc/vexatun/changelog.gz
        /usr/share/vexatun/Vexa-Tun.html /usr/share/vexatun/history.txt)
    for size in 16 22 24 32 48 64 128 256; do
        expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/vexatun.png")
    done
    for path in "${expected[@]}"; do
        grep -qxF "$path" "$work/paths" || {
            echo "missing: $path"
            missing=1
        }
    done
    # Nothing outside /usr, nothing of a build tree or of this checkout.
    if grep -v -e '^/$' -e '^/usr/' -e '^/usr$' "$work/paths"; then
        echo "^ outside /usr"
        missing=1
    fi
    if grep -e '^/usr/local' -e 'build' -e "$PWD" "$work/paths"; then
        echo "^ build paths or /usr/local"
        missing=1
    fi
    # Every entry belongs to root.
    if awk '$2 != "root/root"' "$work/contents" | grep .; then
        echo "^ not owned by root"
        missing=1
    fi
    return $missing
}
check "file list" file_list

root=$work/root
dpkg-deb -x "$deb" "$root"

no_build_path_inside() {
    ! grep -rlF "$PWD" "$root" || {
        echo "^ these files name the checkout $PWD"
        return 1
    }
}
check "no build path in the files" no_build_path_inside

icons_have_their_sizes() {
    local size kind
    for size in 16 22 24 32 48 64 128 256; do
        kind=$(file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/vexatun.png")
        [[ $kind == "PNG image data, $size x $size,"* ]] || {
            echo "${size}x${size}: $kind"
            return 1
        }
    done
}
check "PNG icons" icons_have_their_sizes

metainfo=$root/usr/share/metainfo/example.vexatun.VexaTun.metainfo.xml
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
newest_release_is_the_version() {
    local newest
    newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
    [ "$newest" = "$version" ] || {
        echo "newest release $newest, project version $version"
        return 1
    }
    newest=$(zcat "$root/usr/share/doc/vexatun/changelog.gz" | head -n 1)
    [[ $newest == "vexatun ($version) "* ]] || {
        echo "changelog starts with: $newest"
        return 1
    }
}
check "AppStream release and changelog name the version" newest_release_is_the_version

# The AppStream screenshot is the picture scripts/screenshot.sh takes (docs/, by its name),
# at least 620 pixels wide as AppStream asks, and of the size the file says.
screenshot_size() {
    local url name size width height
    url=$(grep -o '<image[^>]*>[^<]*</image>' "$metainfo" | head -n 1)
    [ -n "$url" ] || {
        echo "no screenshot image"
        return 1
    }
    name=$(sed 's|</image>.*||; s|.*/||' <<<"$url")
    [ -f "docs/$name" ] || {
        echo "docs/$name (named by the AppStream file) is missing"
        return 1
    }
    size=$(file -b "docs/$name" | grep -o '[0-9]* x [0-9]*' | head -n 1)
    width=${size%% x *}
    height=${size##* x }
    ((width >= 620)) || {
        echo "docs/$name is $size; AppStream asks for at least 620 pixels wide"
        return 1
    }
    grep -q "width=\"$width\" height=\"$height\"" <<<"$url" || {
        echo "docs/$name is ${width}x$height; the AppStream file says: $url"
        return 1
    }
}
check "AppStream screenshot" screenshot_size
check "desktop-file-validate" desktop-file-validate \
    "$root/usr/share/applications/example.vexatun.VexaTun.desktop"
desktop_comment() {
    local comment
    comment=$(sed -n 's/^Comment=//p' "$root/usr/share/applications/example.vexatun.VexaTun.desktop")
    for kind in "parallel-port" "i2c-dev" "CH341A"; do
        grep -qF "$kind" <<<"$comment" || {
            echo "the comment does not name $kind: $comment"
            return 1
        }
    done
}
check "desktop comment names the three adapters" desktop_comment

# The udev rule matches the programmer's USB device alone (not each interface) and gives it
# to the seat's user and to group plugdev (ssh, cron).
udev_rule() {
    local rules
    rules=$(grep -v '^#' "$root/usr/lib/udev/rules.d/60-vexatun.rules" | grep .)
    [ "$(wc -l <<<"$rules")" -eq 1 ] || {
        echo "expected one rule: $rules"
        return 1
    }
    for part in 'SUBSYSTEM=="usb"' 'ENV{DEVTYPE}=="usb_device"' 'ATTR{idVendor}=="1a86"' \
        'ATTR{idProduct}=="5512"' 'TAG+="uaccess"' 'GROUP="plugdev"' 'MODE="0660"'; do
        grep -qF "$part" <<<"$rules" || {
            echo "the rule lacks $part: $rules"
            return 1
        }
    done
    if grep -qF 'ATTRS{' <<<"$rules"; then
        echo "ATTRS matches the programmer's interfaces too: $rules"
        return 1
    fi
}
check "udev rule" udev_rule

# Lintian's warnings fail as its errors do; the package's override file explains the rest.
check "lintian" lintian --allow-root --fail-on error,warning --info "$deb"

# The programs run from the unpacked tree without a display; the libraries are the system's.
runs_version() {
    local program output
    for program in vexatun vexatun-cli zolbrak; do
        output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$root/usr/bin/$program" --version 2>&1) || {
            echo "$program --version failed: $output"
            return 1
        }
        [[ $output == "$program $version" || $output == "$program $version+g"* ]] || {
            echo "$program --version: $output"
            return 1
        }
    done
}
check "--version of the unpacked programs" runs_version

# --help and -h, -V, and an unknown option (exit 2, its reason on stderr, no window) answered
# without a display.
answers_options() {
    local program output rc
    for program in vexatun vexatun-cli zolbrak; do
        for option in --help -h; do
            output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
                "$root/usr/bin/$program" "$option" 2>&1) || {
                echo "$program $option failed: $output"
                return 1
            }
            [[ $output == Usage:* ]] || {
                echo "$program $option: $output"
                return 1
            }
        done
        output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$root/usr/bin/$program" -V 2>&1) || {
            echo "$program -V failed: $output"
            return 1
        }
        [[ $output == "$program $version"* ]] || {
            echo "$program -V: $output"
            return 1
        }
        rc=0
        output=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            "$root/usr/bin/$program" --no-such-option 2>&1) || rc=$?
        [ "$rc" -eq 2 ] && [[ $output == "$program: unknown option '--no-such-option'"* ]] || {
            echo "$program --no-such-option: exit $rc: $output"
            return 1
        }
    done
}
check "--help, -h, -V and an unknown option without a display" answers_options

# dpkg installs into and removes from a root of its own (no maintainer scripts, and the
# libraries of that root are not there, so dependencies are not checked).
install_and_remove() {
    local target=$work/instroot
    mkdir -p "$target/var/lib/dpkg/info" "$target/var/lib/dpkg/updates"
    touch "$target/var/lib/dpkg/status" "$target/var/lib/dpkg/available"
    dpkg --root="$target" --force-depends -i "$deb" >/dev/null
    [ "$(dpkg-query --admindir="$target/var/lib/dpkg" -W -f='${Status}' vexatun)" = \
        "install ok installed" ] || return 1
    [ -x "$target/usr/bin/vexatun-cli" ] || return 1
    dpkg --root="$target" --purge vexatun >/dev/null
    local left
    left=$(find "$target" -path "$target/var/lib/dpkg" -prune -o ! -type d -print)
    [ -z "$left" ] || {
        echo "left after removal: $left"
        return 1
    }
}
check "install and remove with dpkg --root" install_and_remove

# Every program has its page, and each page renders without a warning.
man_pages() {
    local page errors program
    for program in vexatun vexatun-cli zolbrak; do
        [ -f "$root/usr/share/man/man1/$program.1.gz" ] || {
            echo "no manual page for $program"
            return 1
        }
    done
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        errors=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" \
            2>&1 >/dev/null)
        [ -z "$errors" ] || {
            echo "$(basename "$page"): $errors"
            return 1
        }
    done
}
check "manual pages" man_pages

# A manual page names no file the package does not install: each /usr path in the pages is in
# the package (a file, or a folder of its files), and none points to a README, the checkout's
# docs/ or scripts/, or a build tree unless the package has it.
pages_name_only_installed_files() {
    local page text path status=0
    for page in "$root"/usr/share/man/man1/*.1.gz; do
        text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -E UTF-8 -l "$page" 2>/dev/null | col -b)
        while read -r path; do
            [ -n "$path" ] || continue
            path=${path%/}
            grep -qxF "$path" "$work/paths" || grep -q "^$path/" "$work/paths" || {
                echo "$(basename "$page"): $path is not in the package"
                status=1
            }
        done < <(grep -o '/usr/[^ ,;:)"]*' <<<"$text" | sed 's/[.]$//' | sort -u)
        if grep -qw README <<<"$text" && ! grep -q '^/usr/share/doc/vexatun/README' "$work/paths"; then
            echo "$(basename "$page") refers to a README the package does not install"
            status=1
        fi
        if grep -E '(^|[ (])(docs|scripts|build[^ ]*)/' <<<"$text"; then
            echo "^ $(basename "$page") names a file of the checkout"
            status=1
        fi
    done
    return $status
}
check "manual pages name only installed files" pages_name_only_installed_files

# The completion offers what the command line takes, where it takes it.
completion() {
    bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"
        status=0
        expect() { # expect "WORDS..." "COMPLETIONS"
            local line=$1 want=$2
            read -ra COMP_WORDS <<<"$line"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$line COMP_POINT=${#line}
            COMPREPLY=()
            _vexatun_cli vexatun-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            if [ "${COMPREPLY[*]}" != "$want" ]; then
                echo "\"$line\": got \"${COMPREPLY[*]}\", want \"$want\""
                status=1
            fi
        }
        expect "vexatun-cli " "check read write fill verify dump poke crc settings restore compare detect buses backups"
        expect "vexatun-cli --port " "auto ppdev direct sim"
        expect "vexatun-cli --port-address " "888 632 956"
        expect "vexatun-cli --bus-speed=f" "fast"
        expect "vexatun-cli --target " "primary secondary"
        expect "vexatun-cli --bus ch" "ch341a"
        expect "vexatun-cli --q" "--quiet"
        expect "vexatun-cli --j" "--json"
        expect "vexatun-cli compare --s" "--sim-dir --settings-only"
        expect "vexatun-cli --sim-dir /tmp/s dump 0 " ""
        expect "vexatun-cli -- --" ""
        exit $status
    ' completion "$root/usr/share/bash-completion/completions/vexatun-cli"
}
check "bash completion" completion

echo "package stage: $((SECONDS - started)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
