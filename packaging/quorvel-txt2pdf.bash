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

_quorvel_txt2pdf() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --font=Cour: bash splits the word at '=', so the option is one word further back.
    if [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=
    fi
    local IFS=$'\n'
    case $prev in
        --font) COMPREPLY=($(compgen -W $'Courier\nTimes-Roman\nArial' -- "$cur")); return ;;
        --paper) COMPREPLY=($(compgen -W $'letter\nlegal\nledger' -- "$cur")); return ;;
        --rotation) COMPREPLY=($(compgen -W $'0\n90\n180\n270\n360' -- "$cur")); return ;;
        -o | --output) _quorvel_files "$cur" pdf; return ;;
        --size | --title | --author | --subject | --keywords | --creator) COMPREPLY=(); return ;;
    esac
    if [[ $cur == -* ]]; then
        # The options come from the program's own help, so they stay in step with it.
        local options
        local program=${COMP_WORDS[0]}
        [[ $program == "~/"* ]] && program=$HOME/${program#"~/"}
        options=$("$program" --help 2>/dev/null | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,')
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
