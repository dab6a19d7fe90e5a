# bash completion for quorvel-txt2pdf and quorvel-pdf

# Files and folders matching $cur, text files (*.txt) first, then folders,
# then every other file; the order is kept.
_quorvel_files() {
    local cur=$1 want=$2 IFS=$'\n'
    local -a matches=() first=() folders=() rest=()
    mapfile -t matches < <(compgen -f -- "$cur" | LC_ALL=C sort)
    local m
    for m in "${matches[@]}"; do
        if [[ -d $m ]]; then
            folders+=("$m")
        elif [[ ${m,,} == *."$want" ]]; then
            first+=("$m")
        else
            rest+=("$m")
        fi
    done
    COMPREPLY=("${first[@]}" "${folders[@]}" "${rest[@]}")
    compopt -o filenames -o nosort 2>/dev/null
}

# The program's own --help, so options and papers stay in step with it.
_quorvel_help() {
    local program=${COMP_WORDS[0]}
    [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
    "$program" --help 2>/dev/null
}

_quorvel_txt2pdf() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --font=Cour: bash splits the word at '=', so the option is one word further back.
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=
    fi
    local IFS=$'\n' i
    # After "--" every word is a file.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            _quorvel_files "$cur" txt
            return
        fi
    done
    local help
    help=$(_quorvel_help)
    case $prev in
        --font) COMPREPLY=($(compgen -W $'Courier\nTimes-Roman\nArial' -- "$cur")); return ;;
        --paper)
            # "letter (8.5x11), legal (8.5x14), ..., a5, b5 or WIDTHxHEIGHT ...": the names before "or".
            local papers
            papers=$(grep -E -- '^ *--paper ' <<<"$help" | sed -E 's/^ *--paper [^ ]+ +//; s/ or .*//; s/ \([^)]*\)//g; s/, /\n/g')
            COMPREPLY=($(compgen -W "$papers" -- "$cur"))
            return ;;
        --rotation) COMPREPLY=($(compgen -W $'0\n90\n180\n270\n360' -- "$cur")); return ;;
        -o | --output) _quorvel_files "$cur" pdf; return ;;
    esac
    # Any other option that takes a value ("--tab-size COLUMNS", "--fallback-font
    # FAMILY"): its value is typed, not a file.
    if [[ $prev == -* ]] && grep -qE -- "(^|[ ,])$prev [A-Z]" <<<"$help"; then
        COMPREPLY=()
        return
    fi
    if [[ $cur == -* ]]; then
        # Options already given are not offered again, in either spelling.
        local options line option given
        # The options' own lines ("  -o,--output FILE  ..."), not the
        # descriptions, which name -o too.
        options=$(grep -E -- '^ +-' <<<"$help" | sed -E 's/^ +//; s/  .*//; s/ .*//' | tr ',' '\n' | grep -E -- '^-')
        for ((i = 1; i < COMP_CWORD; i++)); do
            given=${COMP_WORDS[i]%%=*}
            [[ $given == -* ]] || continue
            line=$(grep -E -- "^ *(-[A-Za-z],)?--?[A-Za-z]" <<<"$help" | grep -E -- "(^| |,)$given([ ,=]|\$)" | head -n 1 | sed 's/^ *//')
            for option in $(grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' <<<"${line%%  *}" | tr -d ' ,') "$given"; do
                options=$(grep -vxF -- "$option" <<<"$options")
            done
        done
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _quorvel_files "$cur" txt
}
complete -F _quorvel_txt2pdf quorvel-txt2pdf

_quorvel_pdf() {
    _quorvel_files "${COMP_WORDS[COMP_CWORD]}" txt
}
complete -F _quorvel_pdf quorvel-pdf
