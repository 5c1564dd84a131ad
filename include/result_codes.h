/* Result codes of the volume-access library and its readers.
 * 0 is success; small numbers are platform codes; 0xC000000x are the library's own. */
#ifndef TESSEL_RESULT_CODES_H
#define TESSEL_RESULT_CODES_H

#define NO_ERROR                  0u
#define ERROR_FILE_NOT_FOUND      2u
#define ERROR_PATH_NOT_FOUND      3u
#define ERROR_ACCESS_DENIED       5u
#define ERROR_INVALID_HANDLE      6u
#define ERROR_NOT_ENOUGH_MEMORY   8u
#define ERROR_INVALID_DRIVE       15u
#define ERROR_NOT_READY           21u
#define ERROR_CRC                 23u
#define ERROR_NOT_DOS_DISK        26u /* not a recognised volume */
#define ERROR_GEN_FAILURE         31u
#define ERROR_SHARING_VIOLATION   32u
#define ERROR_INVALID_PARAMETER   87u
#define ERROR_BUFFER_OVERFLOW     111u
#define ERROR_DISK_FULL           112u
#define ERROR_INVALID_NAME        123u

#define JTE_INODE_NOT_FOUND   0xC0000001u /* the inode (file record) cannot be located or read */
#define JTE_JFS_ERROR         0xC0000002u /* a structure of the file system is damaged */
#define JTE_INTERNAL_ERROR    0xC0000003u /* wrong kind of object, or too little data */
#define JTE_UNABLE            0xC0000004u /* the data of a deleted file cannot be found */
#define JTE_FILE_OVERWRITTEN  0xC0000006u /* the inode or its data now belong to something else */
#define JTE_FILE_UNKNOWNFS    0xC0000007u /* no reader for the file system, or none bound */
#define JTE_CANCELLED         0xC0000008u /* the caller's cancel flag stopped the operation */
#define JTE_DIRECTORY_INCOMPLETE 0xC0000009u /* a listing lost entries it could not read */
#define JTE_SIZE_IMPOSSIBLE   0xC000000Au /* a file's size is more than its volume can hold */
#define JTE_VOLUME_SHORT      0xC000000Bu /* the device ends before the volume's own size */

#endif
