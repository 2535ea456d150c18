# fish completion for numbrix: its switches, the Linux options and
# phonebook files (.ADR in any letter case).
complete -c numbrix -f
complete -c numbrix -n 'test (count (commandline -opc)) -eq 1' -l help -d 'show the help'
complete -c numbrix -n 'test (count (commandline -opc)) -eq 1' -l version -d 'show the version'
complete -c numbrix -l cp437 -d 'the reports as the DOS bytes'
complete -c numbrix -a '/L' -d 'labels (a digit: empty lines between them)'
complete -c numbrix -a '/LN' -d 'labels, each with its phone and note'
complete -c numbrix -a '/NL' -d 'labels of the records with a note'
complete -c numbrix -a '/D' -d 'dump all fields, one a line'
complete -c numbrix -a '/DC' -d 'dump, comma-delimited'
complete -c numbrix -a '/DS' -d 'dump, in fixed columns'
complete -c numbrix -a '/N' -d 'only the records with a note'
complete -c numbrix -a '/CU' -d 'upper-case the text fields'
complete -c numbrix -a '/CL' -d 'lower-case the text fields'
complete -c numbrix -a '/CI' -d 'capital initials of every word'
complete -c numbrix -a '/CF' -d 'capital first word'

# Phonebooks (.ADR in any letter case) and folders; numbrix-export's
# completion uses it too.
function __numbrix_phonebooks
    # Every entry of the word's folder: fish matches them to the word,
    # letter case aside.
    set -l folder (string replace -r -- '[^/]*$' '' (commandline -ct))
    for path in $folder*
        if test -d $path
            echo $path/
        else if string match -qi -- '*.adr' $path
            echo $path
        end
    end
end
complete -c numbrix -a '(__numbrix_phonebooks)'
