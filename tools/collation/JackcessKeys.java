// Writes chosen texts into a new Jet 4 book through Jackcess, one row each,
// in a table with an index on the text, so that the key bytes Jackcess
// writes can be read back from the index pages by our own reader.
//
//   java JackcessKeys write BOOK TEXTS   TEXTS: one text a line, as UTF-16
//                                        code units in hex, space-separated
//   java JackcessKeys check BOOK...      every row of every table found again
//                                        through each of its indexes by its key
//                                        (a search down the tree, which misses
//                                        rows of an index out of order), and
//                                        each index read whole in its order
import com.healthmarketscience.jackcess.*;
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class JackcessKeys {
  public static void main(String[] args) throws Exception {
    if (args.length == 3 && args[0].equals("write")) {
      write(new File(args[1]), Files.readAllLines(Paths.get(args[2]), StandardCharsets.US_ASCII));
    } else if (args.length >= 2 && args[0].equals("check")) {
      boolean ok = true;
      for (int i = 1; i < args.length; ++i) ok &= check(new File(args[i]));
      System.exit(ok ? 0 : 1);
    } else {
      System.err.println("usage: JackcessKeys write BOOK TEXTS | check BOOK...");
      System.exit(2);
    }
  }

  static String decode(String line) {
    StringBuilder s = new StringBuilder();
    for (String unit : line.trim().split("\\s+"))
      if (!unit.isEmpty()) s.append((char) Integer.parseInt(unit, 16));
    return s.toString();
  }

  static void write(File book, List<String> lines) throws IOException {
    try (Database db = new DatabaseBuilder(book).setFileFormat(Database.FileFormat.V2000).create()) {
      Table table = new TableBuilder("k")
          .addColumn(new ColumnBuilder("id", DataType.LONG))
          .addColumn(new ColumnBuilder("t", DataType.TEXT).setLengthInUnits(255))
          .addIndex(new IndexBuilder("ti").addColumns("t"))
          .toTable(db);
      int id = 0;
      List<Object[]> rows = new ArrayList<>();
      for (String line : lines) {
        rows.add(new Object[] {id++, decode(line)});
        if (rows.size() == 1000) {
          table.addRows(rows);
          rows.clear();
        }
      }
      table.addRows(rows);
    }
  }

  // Each search goes down the tree to the first entry not below the key.
  // findFirstRowByEntry also wants that entry's row to hold the very values
  // searched for, which rows of one key with other texts ("" and "  ", say)
  // need not: Jackcess misses them in its own books too. Such a row must
  // then lie after the entry the search reached, in the index's order.
  static int directly = 0;

  static boolean found(IndexCursor cursor, Object[] key, RowId id) throws IOException {
    if (cursor.findFirstRowByEntry(key)) {
      ++directly;
    } else {
      cursor.findClosestRowByEntry(key);
    }
    for (Row row = cursor.getCurrentRow(); row != null; row = cursor.getNextRow())
      if (row.getId().equals(id)) return true;
    return false;
  }

  static boolean check(File book) throws IOException {
    boolean ok = true;
    int found = 0, unusable = 0;
    directly = 0;
    try (Database db = new DatabaseBuilder(book).setReadOnly(true).open()) {
      for (String name : db.getTableNames()) {
        Table table = db.getTable(name);
        for (Index index : table.getIndexes()) {
          String where = book.getName() + ": " + name + "." + index.getName();
          IndexCursor cursor;
          try {
            cursor = CursorBuilder.createCursor(index);
            cursor.beforeFirst();
            cursor.getNextRow();
          } catch (RuntimeException e) {  // a sort order Jackcess does not know
            ++unusable;
            continue;
          }
          List<? extends Index.Column> columns = index.getColumns();
          int rows = 0, withEntry = 0;
          for (Row row : table) {
            ++rows;
            Object[] key = new Object[columns.size()];
            boolean allNull = true;
            for (int i = 0; i < key.length; ++i) {
              key[i] = row.get(columns.get(i).getName());
              allNull &= key[i] == null;
            }
            if (allNull && index.shouldIgnoreNulls()) continue;
            ++withEntry;
            if (found(cursor, key, row.getId())) {
              ++found;
            } else {
              System.err.println(where + ": row " + row + " not found by its key");
              ok = false;
            }
          }
          int entries = 0;
          cursor.beforeFirst();
          while (cursor.getNextRow() != null) ++entries;
          if (entries != withEntry) {
            System.err.println(where + ": " + entries + " entries for " + withEntry + " rows");
            ok = false;
          }
        }
      }
    }
    System.out.println(book.getName() + ": " + found + " rows found through their indexes ("
        + directly + " by findFirstRowByEntry)"
        + (unusable > 0 ? ", " + unusable + " indexes Jackcess cannot use" : ""));
    return ok;
  }
}
