# Bash completion for mbrlist, mbrinval, mbrvalid and mbrtrace: their options,
# a FILE after --backup, and a DEVICE among files and block devices.

_mbrtools_options()
{
    case $1 in
    mbrlist) echo "-r --raw -J --json -h --help -V --version" ;;
    mbrinval) echo "-b --backup= -n --dry-run -s --strict -u --uefi -h --help -V --version" ;;
    mbrvalid) echo "-b --backup= -n --dry-run -h --help -V --version" ;;
    mbrtrace) echo "-J --json -e --explain -h --help -V --version" ;;
    esac
}

_mbrtools()
{
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    COMPREPLY=()
    # A file name: after -b, or as --backup=FILE.
    if [[ $previous == -b || $previous == --backup ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
        return
    fi
    if [[ $previous == = && ${COMP_WORDS[COMP_CWORD - 2]} == --backup ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -f -- "$current"))
        return
    fi
    if [[ $current == -* ]]; then
        IFS=' '
        COMPREPLY=($(compgen -W "$(_mbrtools_options "${1##*/}")" -- "$current"))
        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    # DEVICE: an image file, or a block device. Under /dev only block devices
    # and the folders that lead to them (/dev/disk/by-id/) are offered.
    compopt -o filenames 2>/dev/null
    local name
    for name in $(compgen -f -- "$current"); do
        [[ $name != /dev/* || -b $name || -d $name ]] && COMPREPLY+=("$name")
    done
    if [[ -z $current ]]; then
        for name in /dev/*; do
            [[ -b $name ]] && COMPREPLY+=("$name")
        done
    fi
}

complete -F _mbrtools mbrlist mbrinval mbrvalid mbrtrace
