# fish completion for numbrix-export. The values of --format, --codepage,
# --key and --sheet come from the program itself.
function __numbrix_export_list
    set -l program (commandline -opc)[1]
    if test $argv[1] = --sheet
        $program --sheet list 2>/dev/null | awk '/^custom:/ { exit } { print $1; print $2 }'
    else
        $program $argv[1] list 2>/dev/null
    end
    echo list
end

# The phonebooks as numbrix completes them, from its file beside this one.
functions -q __numbrix_phonebooks; or source (status dirname)/numbrix.fish

complete -c numbrix-export -f -a '(__numbrix_phonebooks)'
complete -c numbrix-export -s f -l format -x -a '(__numbrix_export_list --format)' -d 'output format'
complete -c numbrix-export -l vdir -x -a '(__fish_complete_directories)' -d 'sync a folder of vCard files'
complete -c numbrix-export -l book -x -d "the phonebook's name in its UIDs"
complete -c numbrix-export -s q -l quiet -d 'say nothing of what --vdir changed'
complete -c numbrix-export -l dry-run -d 'print what --vdir would do to each card, write nothing'
complete -c numbrix-export -l force-delete -d 'let --vdir remove more than half of the cards'
complete -c numbrix-export -s o -l output -r -F -d 'write to a file'
complete -c numbrix-export -l codepage -x -a '(__numbrix_export_list --codepage)' -d 'the DOS code page of the phonebook'
complete -c numbrix-export -l from -x -d 'only records whose key is at or after the text'
complete -c numbrix-export -l to -x -d 'only records whose key is at or before the text'
complete -c numbrix-export -l key -x -a '(__numbrix_export_list --key)' -d 'the key field: 1 to 24 or its name'
complete -c numbrix-export -l notes-only -d 'only records that carry a note'
complete -c numbrix-export -l no-fold -d 'leave vCard 3.0 and 4.0 lines unfolded'
complete -c numbrix-export -l qp-fold -d 'fold vCard 2.1 lines at 76 characters'
complete -c numbrix-export -l bom -d 'start CSV with a UTF-8 byte order mark'
complete -c numbrix-export -l sheet -x -a '(__numbrix_export_list --sheet)' -d 'the label sheet'
complete -c numbrix-export -l with-notes -d 'labels: add the phone and the note'
complete -c numbrix-export -l start -x -d 'labels: begin on label N of the first sheet'
complete -c numbrix-export -l skip-damaged -d 'export the whole records past damage, naming what is skipped'
complete -c numbrix-export -s h -l help -d 'show the help and exit'
complete -c numbrix-export -l version -d 'show the version and exit'
