# Bash completion for mbrlist, mbrinval, mbrvalid and mbrtrace: their options,
# a new FILE after --backup, and a DEVICE among files and block devices.

# Where the kernel's sysfs is; the tests set a tree of their own.
_mbrtools_sys=/sys

_mbrtools_options()
{
    case $1 in
    mbrlist) echo "-r --raw -J --json -h --help -V --version" ;;
    mbrinval) echo "-b --backup= -n --dry-run -J --json -s --strict -u --uefi -h --help -V --version" ;;
    mbrvalid) echo "-b --backup= -n --dry-run -J --json -h --help -V --version" ;;
    mbrtrace) echo "-J --json -e --explain -x --exit-status -h --help -V --version" ;;
    esac
}

# Whether the block device $1 is a partition, as the kernel tells it by its
# device numbers, whatever the node's name (/dev/disk/by-id/..., a copy).
_mbrtools_is_partition()
{
    local numbers
    numbers=$(stat -L -c '%t:%T' -- "$1" 2>/dev/null) || return 1
    # In hexadecimal, as stat gives them.
    [[ -e $_mbrtools_sys/dev/block/$((16#${numbers%:*})):$((16#${numbers#*:}))/partition ]]
}

# Whether $2 may be offered as the DEVICE of program $1: a block device (for
# the writers, which refuse partitions, a whole disk only), or any file or
# folder outside /dev; under /dev only block devices and the folders that
# lead to them (/dev/disk/by-id/).
_mbrtools_offered()
{
    if [[ -b $2 ]]; then
        [[ $1 != mbrinval && $1 != mbrvalid ]] || ! _mbrtools_is_partition "$2"
        return
    fi
    [[ $2 != /dev/* || -d $2 ]]
}

_mbrtools()
{
    local program=${1##*/}
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]}
    local IFS=$'\n'
    COMPREPLY=()
    # The backup FILE must not exist yet: only the folders it may go in, the
    # new name being the user's own. After -b, or as --backup=FILE.
    if [[ $previous == -b || $previous == --backup ||
        ($previous == = && ${COMP_WORDS[COMP_CWORD - 2]} == --backup) ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$current"))
        return
    fi
    if [[ $current == -* ]]; then
        IFS=' '
        COMPREPLY=($(compgen -W "$(_mbrtools_options "$program")" -- "$current"))
        [[ ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
        return
    fi
    compopt -o filenames 2>/dev/null
    local name
    for name in $(compgen -f -- "$current"); do
        _mbrtools_offered "$program" "$name" && COMPREPLY+=("$name")
    done
    if [[ -z $current ]]; then
        for name in /dev/*; do
            [[ -b $name ]] && _mbrtools_offered "$program" "$name" && COMPREPLY+=("$name")
        done
    fi
}

complete -F _mbrtools mbrlist mbrinval mbrvalid mbrtrace
