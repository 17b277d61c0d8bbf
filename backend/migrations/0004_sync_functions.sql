-- The three server functions of sync. They run with the caller's rights (security invoker), so the
-- row-level security of the tables decides what a caller can see and change; a table name from a
-- client only ever selects one of the fixed tables below and is never put into SQL unchecked.
--
-- Helpers live in their own schema, which the hosted API does not expose. The deletion records that
-- the upsert consults and the pull hands out, and their helpers, are in 0005_deletions.sql (PL/pgSQL
-- resolves them when it runs).

create schema lumora_sync;
grant usage on schema lumora_sync to authenticated, service_role;

-- Rows per bulk call and ids per bulk delete. Clients send 50; the bound keeps one call's work and
-- locks small.
create function lumora_sync.max_rows() returns integer
language sql immutable
set search_path = ''
as $$ select 500 $$;

create function lumora_sync.table_names() returns text[]
language sql immutable
set search_path = ''
as $$
  select array['projects', 'scripts', 'script_metadata', 'scenes', 'outlines', 'characters',
               'locations', 'props', 'notes', 'script_versions', 'user_preferences']
$$;

create function lumora_sync.check_table(p_table_name text) returns void
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_table_name is null or not (p_table_name = any (lumora_sync.table_names())) then
    raise exception using errcode = '22023', message = 'p_table_name is not one of the synced tables';
  end if;
end
$$;

-- The parent a row of this table must belong to, as (column, parent table); none for the tables
-- owned directly by an account.
create function lumora_sync.parent_of(p_table_name text, out parent_column text, out parent_table text)
language sql immutable
set search_path = ''
as $$
  select case when p_table_name = 'scripts' then 'project_id'
              when p_table_name in ('projects', 'user_preferences') then null
              else 'script_id' end,
         case when p_table_name = 'scripts' then 'projects'
              when p_table_name in ('projects', 'user_preferences') then null
              else 'scripts' end
$$;

-- Columns a client may write: all but server_updated_at, which the trigger keeps.
create function lumora_sync.writable_columns(p_table_name text) returns text[]
language sql stable
set search_path = ''
as $$
  select array_agg(a.attname::text order by a.attnum)
  from pg_catalog.pg_attribute a
  where a.attrelid = pg_catalog.to_regclass('public.' || pg_catalog.quote_ident(p_table_name))
    and a.attnum > 0 and not a.attisdropped and a.attname <> 'server_updated_at'
$$;

-- Columns a new row cannot do without.
create function lumora_sync.required_columns(p_table_name text) returns text[]
language sql stable
set search_path = ''
as $$
  select coalesce(array_agg(a.attname::text order by a.attnum), '{}')
  from pg_catalog.pg_attribute a
  where a.attrelid = pg_catalog.to_regclass('public.' || pg_catalog.quote_ident(p_table_name))
    and a.attnum > 0 and not a.attisdropped and a.attnotnull and not a.atthasdef
$$;

create function lumora_sync.row_result(p_id text, p_status text, p_error text, p_retryable boolean,
                                       p_server_modified_at bigint) returns jsonb
language sql immutable
set search_path = ''
as $$
  select jsonb_build_object('id', p_id, 'status', p_status, 'error', p_error,
                            'retryable', p_retryable, 'server_modified_at', p_server_modified_at)
$$;

-- Takes a transaction lock on every id of a call before it touches any row, all in one order, so
-- that calls writing the same ids wait for each other instead of deadlocking; a row that loses an
-- insert race and is then written on its own is covered as well.
create function lumora_sync.lock_ids(p_table_name text, p_ids text[]) returns void
language plpgsql
set search_path = ''
as $$
declare
  v_key bigint;
begin
  foreach v_key in array array(select distinct pg_catalog.hashtextextended(p_table_name || '/' || id, 0)
                               from unnest(p_ids) as id where id is not null order by 1) loop
    perform pg_catalog.pg_advisory_xact_lock(v_key);
  end loop;
end
$$;

-- What can be said about a row without the database: null when it may be written, else its
-- permanent_error result.
create function lumora_sync.check_row(p_row jsonb, p_columns text[]) returns jsonb
language plpgsql immutable
set search_path = ''
as $$
declare
  v_id text;
  v_key text;
  v_time numeric;
begin
  if jsonb_typeof(p_row) is distinct from 'object' then
    return lumora_sync.row_result(null, 'permanent_error', 'row is not an object', false, null);
  end if;
  if jsonb_typeof(p_row -> 'id') is distinct from 'string' or p_row ->> 'id' = '' then
    return lumora_sync.row_result(null, 'permanent_error', 'row has no text id', false, null);
  end if;
  v_id := p_row ->> 'id';
  for v_key in select k from jsonb_object_keys(p_row) as k where k <> 'server_updated_at' order by k loop
    if not (v_key = any (p_columns)) then
      return lumora_sync.row_result(v_id, 'permanent_error',
                                    format('unknown column: %s', left(v_key, 64)), false, null);
    end if;
  end loop;
  if jsonb_typeof(p_row -> 'local_modified_at') is distinct from 'number' then
    return lumora_sync.row_result(v_id, 'permanent_error', 'local_modified_at must be a number', false, null);
  end if;
  v_time := (p_row -> 'local_modified_at')::numeric;
  if v_time <> trunc(v_time) or v_time not between 0 and 9999999999999 then
    return lumora_sync.row_result(v_id, 'permanent_error',
                                  'local_modified_at must be whole milliseconds from 0 to 9999999999999', false, null);
  end if;
  return null;
end
$$;

-- Writes one row that passed check_row: a new id is inserted, a known one is merged (only the
-- columns the row carries change) unless the stored copy's local_modified_at is newer. Runs as its
-- own subtransaction, so a failing row leaves the others of the batch standing.
create function lumora_sync.upsert_row(p_table_name text, p_columns text[], p_required text[], p_row jsonb)
returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_id text := p_row ->> 'id';
  v_keys text[];
  v_key text;
  v_incoming bigint;
  v_stored bigint;
  v_parent record;
  v_parent_visible boolean;
  v_column_list text;
  v_set_list text;
  v_count bigint;
  v_attempt integer;
  v_deleted bigint;
  v_verdict jsonb;
begin
  v_keys := array(select k from jsonb_object_keys(p_row) as k where k <> 'server_updated_at' order by k);
  select string_agg(format('%I', k), ', ') into v_column_list from unnest(v_keys) as k;
  select string_agg(format('%I', k), ', ') into v_set_list from unnest(v_keys) as k where k <> 'id';

  begin
    v_incoming := (p_row ->> 'local_modified_at')::bigint;

    -- A parent the caller cannot see is missing as far as the caller is concerned: answer as for a
    -- missing parent instead of letting row-level security refuse the row.
    select * into v_parent from lumora_sync.parent_of(p_table_name);
    if v_parent.parent_column is not null and p_row ? v_parent.parent_column
       and jsonb_typeof(p_row -> v_parent.parent_column) = 'string' then
      execute format('select exists (select 1 from public.%I where id = $1)', v_parent.parent_table)
        into v_parent_visible using p_row ->> v_parent.parent_column;
      if not v_parent_visible then
        return lumora_sync.row_result(v_id, 'fk_error',
                                      format('%s %s does not exist', v_parent.parent_column,
                                             left(p_row ->> v_parent.parent_column, 100)), true, null);
      end if;
    end if;

    for v_attempt in 1 .. 2 loop
      execute format('select local_modified_at from public.%I where id = $1 for no key update', p_table_name)
        into v_stored using v_id;
      if v_stored is not null then
        if v_stored > v_incoming then
          return lumora_sync.row_result(v_id, 'conflict', 'the stored copy is newer', false, v_stored);
        end if;
        if v_set_list is not null then
          execute format('update public.%I set (%s) = (select %s from jsonb_populate_record(null::public.%I, $1)) '
                         'where id = $2', p_table_name, v_set_list, v_set_list, p_table_name)
            using p_row, v_id;
        end if;
        return lumora_sync.row_result(v_id, 'updated', null, false, v_incoming);
      end if;

      v_deleted := (lumora_sync.deletions_of(p_table_name, array[v_id]) ->> v_id)::bigint;
      v_verdict := lumora_sync.deleted_row_verdict(v_id, v_deleted, v_incoming,
                     (select c from unnest(p_required) as c where coalesce(jsonb_typeof(p_row -> c), 'null') = 'null' limit 1));
      if v_verdict is not null then
        return v_verdict;
      end if;
      foreach v_key in array p_required loop
        if jsonb_typeof(p_row -> v_key) is null or jsonb_typeof(p_row -> v_key) = 'null' then
          return lumora_sync.row_result(v_id, 'permanent_error',
                                        format('a new row needs %s', v_key), false, null);
        end if;
      end loop;
      execute format('insert into public.%I (%s) select %s from jsonb_populate_record(null::public.%I, $1) '
                     'on conflict (id) do nothing', p_table_name, v_column_list, v_column_list, p_table_name)
        using p_row;
      get diagnostics v_count = row_count;
      if v_count = 1 then
        if v_deleted is not null then
          perform lumora_sync.forget_deletions(p_table_name, array[v_id]);
        end if;
        return lumora_sync.row_result(v_id, 'updated', null, false, v_incoming);
      end if;
      -- Another transaction inserted the id meanwhile: judge the row against that copy.
    end loop;
    -- Still invisible after a refused insert: the id belongs to a row the caller may not see.
    return lumora_sync.row_result(v_id, 'error', 'the id is already in use', false, null);
  exception
    when foreign_key_violation then
      return lumora_sync.row_result(v_id, 'fk_error', sqlerrm, true, null);
    when data_exception or not_null_violation or check_violation or datatype_mismatch then
      return lumora_sync.row_result(v_id, 'permanent_error', sqlerrm, false, null);
    when insufficient_privilege then
      return lumora_sync.row_result(v_id, 'error', 'the row may not be written by this account', false, null);
    when others then
      return lumora_sync.row_result(v_id, 'error', sqlerrm,
                                    sqlstate in ('40001', '40P01', '55P03', '57014') or sqlstate like '53%',
                                    null);
  end;
end
$$;

-- The merging UPDATE for many rows at once: each row changes only the columns it carries. False
-- when any row fails; the caller then writes the rows one by one to find out which.
create function lumora_sync.update_rows(p_table_name text, p_columns text[], p_rows jsonb) returns boolean
language plpgsql
set search_path = ''
as $$
declare
  v_set text;
begin
  select string_agg(format('%1$I = case when r.j ? %2$L then (r.v).%1$I else t.%1$I end', c, c), ', ')
    into v_set from unnest(p_columns) as c where c <> 'id';
  execute format('update public.%I t set %s from (select j, jsonb_populate_record(null::public.%I, j) v '
                 'from jsonb_array_elements($1) j) r where t.id = r.j ->> ''id''', p_table_name, v_set, p_table_name)
    using p_rows;
  return true;
exception
  when others then
    return false;
end
$$;

-- The INSERT for many new rows at once, in id order. Answers the ids it inserted (an id taken
-- meanwhile is skipped), or null when any row fails.
create function lumora_sync.insert_rows(p_table_name text, p_columns text[], p_rows jsonb) returns text[]
language plpgsql
set search_path = ''
as $$
declare
  v_names text;
  v_values text;
  v_inserted text[];
begin
  select string_agg(format('%I', c), ', '), string_agg(format('(r.v).%I', c), ', ')
    into v_names, v_values from unnest(p_columns) as c;
  execute format('with inserted as (insert into public.%I (%s) select %s from (select j, '
                 'jsonb_populate_record(null::public.%I, j) v from jsonb_array_elements($1) j) r '
                 'order by r.j ->> ''id'' collate "C" on conflict (id) do nothing returning id) '
                 'select coalesce(array_agg(id), ''{}'') from inserted',
                 p_table_name, v_names, v_values, p_table_name)
    into v_inserted using p_rows;
  return v_inserted;
exception
  when others then
    return null;
end
$$;

-- A batch is written in a few statements: the visible parents, the stored copies (locked), one
-- merging UPDATE and one INSERT. Rows
-- those statements cannot settle (an id sent twice, a value a column refuses, an id taken
-- meanwhile) are written one by one. The answer keeps the order of the request.
create function public.bulk_upsert_with_conflict_resolution(p_table_name text, p_data jsonb)
returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_columns text[];
  v_required text[];
  v_parent record;
  v_rows jsonb[] := '{}';
  v_results jsonb[] := '{}';
  v_item record;
  v_unique jsonb;
  v_single integer[];
  v_parents text[] := '{}';
  v_stored jsonb;
  v_id text;
  v_ord integer;
  v_row jsonb;
  v_incoming bigint;
  v_missing text;
  v_updates jsonb := '[]';
  v_update_ords integer[] := '{}';
  v_inserts jsonb := '[]';
  v_insert_ords integer[] := '{}';
  v_inserted text[];
  v_deletions jsonb;
  v_verdict jsonb;
  v_updated integer := 0;
  v_conflicts integer := 0;
  v_errors integer := 0;
begin
  perform lumora_sync.check_table(p_table_name);
  if p_data is null or jsonb_typeof(p_data) <> 'array' then
    raise exception using errcode = '22023', message = 'p_data must be an array of rows';
  end if;
  if jsonb_array_length(p_data) > lumora_sync.max_rows() then
    raise exception using errcode = '22023',
      message = format('p_data holds %s rows; at most %s per call', jsonb_array_length(p_data),
                       lumora_sync.max_rows());
  end if;
  v_columns := lumora_sync.writable_columns(p_table_name);
  v_required := lumora_sync.required_columns(p_table_name);
  select * into v_parent from lumora_sync.parent_of(p_table_name);

  for v_item in select value, ordinality::integer as ord from jsonb_array_elements(p_data) with ordinality loop
    v_rows[v_item.ord] := v_item.value;
    v_results[v_item.ord] := lumora_sync.check_row(v_item.value, v_columns);
  end loop;

  -- id -> position, for the ids that come once; the others go row by row, in the order sent.
  select coalesce(jsonb_object_agg(id, ord), '{}') into v_unique
  from (select r.value ->> 'id' as id, min(r.ord) as ord
        from unnest(v_rows) with ordinality as r(value, ord)
        where v_results[r.ord] is null
        group by 1 having count(*) = 1) as once;
  v_single := array(select r.ord::integer from unnest(v_rows) with ordinality as r(value, ord)
                    where v_results[r.ord] is null and not (v_unique ? (r.value ->> 'id')));
  perform lumora_sync.lock_ids(p_table_name, array(select r.value ->> 'id' from unnest(v_rows) as r(value)
                                                   where jsonb_typeof(r.value) = 'object'));

  if v_parent.parent_column is not null then
    v_parents := array(select distinct v_rows[u.ord::integer] ->> v_parent.parent_column
                       from jsonb_each_text(v_unique) as u(id, ord)
                       where jsonb_typeof(v_rows[u.ord::integer] -> v_parent.parent_column) = 'string');
    -- A parent the caller cannot see is missing as far as the caller is concerned.
    execute format('select coalesce(array_agg(id), ''{}'') from public.%I where id = any ($1)', v_parent.parent_table)
      into v_parents using v_parents;
  end if;
  execute format('select coalesce(jsonb_object_agg(id, local_modified_at), ''{}'') from '
                 '(select id, local_modified_at from public.%I where id = any ($1) '
                 'order by id collate "C" for no key update) as locked', p_table_name)
    into v_stored using array(select jsonb_object_keys(v_unique));
  v_deletions := lumora_sync.deletions_of(p_table_name, array(select jsonb_object_keys(v_unique)));

  for v_id, v_ord in select u.id, u.ord::integer from jsonb_each_text(v_unique) as u(id, ord) order by u.id collate "C" loop
    v_row := v_rows[v_ord];
    v_incoming := (v_row ->> 'local_modified_at')::numeric;
    if v_parent.parent_column is not null and jsonb_typeof(v_row -> v_parent.parent_column) = 'string'
       and not ((v_row ->> v_parent.parent_column) = any (v_parents)) then
      v_results[v_ord] := lumora_sync.row_result(v_id, 'fk_error',
                            format('%s %s does not exist', v_parent.parent_column,
                                   left(v_row ->> v_parent.parent_column, 100)), true, null);
    elsif v_stored ? v_id then
      if (v_stored ->> v_id)::bigint > v_incoming then
        v_results[v_ord] := lumora_sync.row_result(v_id, 'conflict', 'the stored copy is newer', false,
                                                   (v_stored ->> v_id)::bigint);
      else
        v_updates := v_updates || jsonb_build_array(v_row);
        v_update_ords := v_update_ords || v_ord;
      end if;
    else
      v_missing := (select c from unnest(v_required) as c
                    where coalesce(jsonb_typeof(v_row -> c), 'null') = 'null' limit 1);
      v_verdict := lumora_sync.deleted_row_verdict(v_id, (v_deletions ->> v_id)::bigint, v_incoming, v_missing);
      if v_verdict is not null then
        v_results[v_ord] := v_verdict;
      elsif v_missing is not null then
        v_results[v_ord] := lumora_sync.row_result(v_id, 'permanent_error',
                                                   format('a new row needs %s', v_missing), false, null);
      else
        v_inserts := v_inserts || jsonb_build_array(v_row);
        v_insert_ords := v_insert_ords || v_ord;
      end if;
    end if;
  end loop;

  if cardinality(v_update_ords) > 0 then
    if lumora_sync.update_rows(p_table_name, v_columns, v_updates) then
      foreach v_ord in array v_update_ords loop
        v_results[v_ord] := lumora_sync.row_result(v_rows[v_ord] ->> 'id', 'updated', null, false,
                                                   (v_rows[v_ord] ->> 'local_modified_at')::numeric::bigint);
      end loop;
    else
      v_single := v_single || v_update_ords;
    end if;
  end if;
  if cardinality(v_insert_ords) > 0 then
    v_inserted := lumora_sync.insert_rows(p_table_name, v_columns, v_inserts);
    if v_deletions <> '{}' and v_inserted is not null then
      perform lumora_sync.forget_deletions(p_table_name, v_inserted);
    end if;
    foreach v_ord in array v_insert_ords loop
      if (v_rows[v_ord] ->> 'id') = any (coalesce(v_inserted, '{}')) then
        v_results[v_ord] := lumora_sync.row_result(v_rows[v_ord] ->> 'id', 'updated', null, false,
                                                   (v_rows[v_ord] ->> 'local_modified_at')::numeric::bigint);
      else
        v_single := v_single || v_ord;
      end if;
    end loop;
  end if;

  for v_ord in select o from unnest(v_single) as o order by v_rows[o] ->> 'id' collate "C", o loop
    v_results[v_ord] := lumora_sync.upsert_row(p_table_name, v_columns, v_required, v_rows[v_ord]);
  end loop;

  for v_ord in 1 .. coalesce(array_length(v_rows, 1), 0) loop
    case v_results[v_ord] ->> 'status'
      when 'updated' then v_updated := v_updated + 1;
      when 'conflict' then v_conflicts := v_conflicts + 1;
      else v_errors := v_errors + 1;
    end case;
  end loop;

  return jsonb_build_object(
    'results', coalesce(to_jsonb(v_results), '[]'::jsonb),
    'summary', jsonb_build_object('updated', v_updated, 'conflicts', v_conflicts, 'errors', v_errors));
end
$$;

create function public.bulk_delete(p_table_name text, p_ids text[])
returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_deleted bigint;
begin
  perform lumora_sync.check_table(p_table_name);
  if coalesce(cardinality(p_ids), 0) > lumora_sync.max_rows() then
    raise exception using errcode = '22023',
      message = format('p_ids holds %s ids; at most %s per call', cardinality(p_ids), lumora_sync.max_rows());
  end if;
  perform lumora_sync.lock_ids(p_table_name, p_ids);
  perform lumora_sync.purge_deletions();
  execute format('delete from public.%I where id = any ($1)', p_table_name) using p_ids;
  get diagnostics v_deleted = row_count;
  return jsonb_build_object('deleted', v_deleted, 'requested', coalesce(cardinality(p_ids), 0));
end
$$;

-- Changes are selected from a little before the watermark: a row is stamped when written but only
-- seen once its transaction commits, so a pull can run between the two and hand out a server_time
-- later than a row it did not see. Writes through the API are bounded by the statement timeout,
-- well inside this window; the overlap only sends some rows twice, which the client applies again.
create function lumora_sync.watermark_overlap() returns interval
language sql immutable
set search_path = ''
as $$ select interval '60 seconds' $$;

create function public.get_changes_since(p_user_id text, p_since_timestamp timestamptz)
returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_uid text := (select auth.uid())::text;
  v_since timestamptz := coalesce(p_since_timestamp, '-infinity'::timestamptz) - lumora_sync.watermark_overlap();
  v_answer jsonb;
  v_rows jsonb;
  v_scope text;
  t text;
begin
  v_answer := jsonb_build_object('server_time',
                                 to_char(now() at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'));
  foreach t in array lumora_sync.table_names() loop
    if v_uid is null or p_user_id is distinct from v_uid then
      v_rows := '[]'::jsonb;
    else
      v_scope := case
        when t in ('projects', 'user_preferences') then 't.user_id = $2'
        when t = 'scripts' then 't.project_id in (select p.id from public.projects p where p.user_id = $2)'
        else 't.script_id in (select s.id from public.scripts s join public.projects p on p.id = s.project_id '
             'where p.user_id = $2)'
      end;
      execute format('select coalesce(jsonb_agg(to_jsonb(t) order by t.server_updated_at, t.id), ''[]''::jsonb) '
                     'from public.%I t where t.server_updated_at > $1 and %s', t, v_scope)
        into v_rows using v_since, p_user_id;
    end if;
    v_answer := v_answer || jsonb_build_object(t, v_rows);
  end loop;
  -- Under a key no table can have, so that a client that knows nothing of deletions only logs it.
  if v_uid is null or p_user_id is distinct from v_uid then
    v_rows := '[]'::jsonb;
  else
    select coalesce(jsonb_agg(jsonb_build_object('table', d.table_name, 'id', d.id,
                                                 'deleted_at', lumora_sync.epoch_ms(d.deleted_at))
                              order by d.deleted_at, d.table_name, d.id), '[]'::jsonb)
      into v_rows from public.sync_deletions d where d.user_id = p_user_id and d.deleted_at > v_since;
  end if;
  return v_answer || jsonb_build_object('@deleted', v_rows);
end
$$;

revoke all on all functions in schema lumora_sync from public, anon, authenticated;
grant execute on all functions in schema lumora_sync to authenticated, service_role;

revoke all on function public.bulk_upsert_with_conflict_resolution(text, jsonb) from public, anon, authenticated;
revoke all on function public.bulk_delete(text, text[]) from public, anon, authenticated;
revoke all on function public.get_changes_since(text, timestamptz) from public, anon, authenticated;
grant execute on function public.bulk_upsert_with_conflict_resolution(text, jsonb) to authenticated, service_role;
grant execute on function public.bulk_delete(text, text[]) to authenticated, service_role;
grant execute on function public.get_changes_since(text, timestamptz) to authenticated, service_role;
