-- get_changes_since in pages. An account's first pull hands out every row it has; in one answer that
-- is tens of megabytes, longer to build than a client waits. With a page size the answer holds at
-- most that many changes (and about lumora_sync.page_bytes() of them), in the order
-- (time, kind, id): kind is the table's name, or '@deleted' for a deletion record, whose id is then
-- "table:id". The answer says whether more follow ("has_more") and where the next page starts
-- ("next_after"); the client passes that back as p_after with the same p_since_timestamp. The key is
-- unique and the order total, so consecutive pages neither skip nor repeat a change, also where many
-- rows share one time. The two-argument form stays as it was for clients that know no pages.

create function lumora_sync.max_page_rows() returns integer
language sql immutable
set search_path = ''
as $$ select 1000 $$;

-- Stored bytes of the rows of one page (as pg_column_size counts their columns: compressed text
-- counts compressed); a page always holds at least one change, however large.
create function lumora_sync.page_bytes() returns bigint
language sql immutable
set search_path = ''
as $$ select 2097152::bigint $$;

-- The size of a row of the table as the text of its columns, as SQL text over alias t. Stored sizes
-- (pg_column_size) would count script text compressed, several times smaller than what is sent.
create function lumora_sync.size_of(p_table_name text) returns text
language sql stable
set search_path = ''
as $$
  select string_agg(format('coalesce(pg_catalog.octet_length(t.%I::text), 0)', c), ' + ')
  from unnest(lumora_sync.writable_columns(p_table_name)) as c
$$;

-- The ownership filter of one table, as SQL text over alias t and the account id in $2.
create function lumora_sync.scope_of(p_table_name text) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_table_name in ('projects', 'user_preferences') then 't.user_id = $2'
    when p_table_name = 'scripts' then 't.project_id in (select p.id from public.projects p where p.user_id = $2)'
    else 't.script_id in (select s.id from public.scripts s join public.projects p on p.id = s.project_id '
         'where p.user_id = $2)'
  end
$$;

-- The condition "(time, kind, id) after the cursor" for one kind, over the columns p_time and p_id,
-- with the cursor's time in $3 and id in $4. The kind is fixed per branch, so the comparison of
-- kinds is decided here and each branch keeps an index-friendly condition on its time.
create function lumora_sync.after_cursor(p_kind text, p_after_kind text, p_time text, p_id text) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_after_kind is null then 'true'
    when p_kind collate "C" > p_after_kind collate "C" then format('%s >= $3', p_time)
    when p_kind collate "C" < p_after_kind collate "C" then format('%s > $3', p_time)
    else format('(%1$s > $3 or (%1$s = $3 and %2$s collate "C" > $4))', p_time, p_id)
  end
$$;

create function lumora_sync.cursor_time(p_time timestamptz) returns text
language sql immutable
set search_path = ''
as $$ select to_char(p_time at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') $$;

create function public.get_changes_since(p_user_id text, p_since_timestamp timestamptz, p_page_size integer,
                                         p_after jsonb)
returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_uid text := (select auth.uid())::text;
  v_since timestamptz := coalesce(p_since_timestamp, '-infinity'::timestamptz) - lumora_sync.watermark_overlap();
  v_limit integer;
  v_after_at timestamptz;
  v_after_kind text;
  v_after_id text;
  v_union text[] := '{}';
  v_picked jsonb;
  v_more boolean;
  v_last jsonb;
  v_answer jsonb;
  v_rows jsonb;
  t text;
begin
  if p_page_size is null or p_page_size < 1 then
    raise exception using errcode = '22023', message = 'p_page_size must be a positive number of changes';
  end if;
  v_limit := least(p_page_size, lumora_sync.max_page_rows());
  if p_after is not null and jsonb_typeof(p_after) <> 'null' then
    if jsonb_typeof(p_after) <> 'object' or jsonb_typeof(p_after -> 'at') is distinct from 'string'
       or jsonb_typeof(p_after -> 'kind') is distinct from 'string'
       or jsonb_typeof(p_after -> 'id') is distinct from 'string' then
      raise exception using errcode = '22023', message = 'p_after must be the next_after of an earlier page';
    end if;
    v_after_at := (p_after ->> 'at')::timestamptz;
    v_after_kind := p_after ->> 'kind';
    v_after_id := p_after ->> 'id';
  end if;
  v_answer := jsonb_build_object('server_time', lumora_sync.cursor_time(now()), 'has_more', false);
  if v_uid is null or p_user_id is distinct from v_uid then
    select v_answer || jsonb_object_agg(n, '[]'::jsonb) || jsonb_build_object('@deleted', '[]'::jsonb)
      into v_answer from unnest(lumora_sync.table_names()) as n;
    return v_answer;
  end if;

  -- The candidates: the first v_limit + 1 changes of each kind after the cursor, keys and sizes only.
  foreach t in array lumora_sync.table_names() loop
    v_union := v_union || format(
      '(select %1$L::text as kind, t.id::text as id, t.server_updated_at as at, (%4$s)::bigint as size '
      'from public.%1$I t where t.server_updated_at > $1 and %2$s and %3$s '
      'order by t.server_updated_at, t.id collate "C" limit $5)',
      t, lumora_sync.scope_of(t), lumora_sync.after_cursor(t, v_after_kind, 't.server_updated_at', 't.id'),
      lumora_sync.size_of(t));
  end loop;
  v_union := v_union || format(
    '(select ''@deleted''::text as kind, d.table_name || '':'' || d.id as id, d.deleted_at as at, 64::bigint as size '
    'from public.sync_deletions d where d.user_id = $2 and d.deleted_at > $1 and %s '
    'order by d.deleted_at, d.table_name || '':'' || d.id collate "C" limit $5)',
    lumora_sync.after_cursor('@deleted', v_after_kind, 'd.deleted_at', 'd.table_name || '':'' || d.id'));

  -- The page: the first changes in key order, up to v_limit of them and about page_bytes() in size.
  execute format(
    'with c as (%s), o as (select c.*, row_number() over w as n, sum(c.size) over w as total from c '
    'window w as (order by c.at, c.kind collate "C", c.id collate "C" rows unbounded preceding)) '
    'select coalesce(jsonb_agg(jsonb_build_object(''kind'', o.kind, ''id'', o.id, ''at'', o.at) order by o.n) '
    '                  filter (where o.n <= $6 and (o.n = 1 or o.total <= $7)), ''[]''), '
    '       count(*) filter (where not (o.n <= $6 and (o.n = 1 or o.total <= $7))) > 0 from o',
    array_to_string(v_union, ' union all '))
    into v_picked, v_more
    using v_since, p_user_id, v_after_at, v_after_id, v_limit + 1, v_limit, lumora_sync.page_bytes();

  foreach t in array lumora_sync.table_names() loop
    execute format('select coalesce(jsonb_agg(to_jsonb(t) order by t.server_updated_at, t.id collate "C"), ''[]'') '
                   'from public.%I t where t.id = any ($1)', t)
      into v_rows
      using array(select p ->> 'id' from jsonb_array_elements(v_picked) as p where p ->> 'kind' = t);
    v_answer := v_answer || jsonb_build_object(t, v_rows);
  end loop;
  select coalesce(jsonb_agg(jsonb_build_object('table', d.table_name, 'id', d.id,
                                               'deleted_at', lumora_sync.epoch_ms(d.deleted_at))
                            order by d.deleted_at, d.table_name || ':' || d.id collate "C"), '[]')
    into v_rows
    from public.sync_deletions d
    where d.user_id = p_user_id
      and d.table_name || ':' || d.id = any (array(select p ->> 'id' from jsonb_array_elements(v_picked) as p
                                                   where p ->> 'kind' = '@deleted'));
  v_answer := v_answer || jsonb_build_object('@deleted', v_rows);

  v_last := v_picked -> -1;
  if v_last is not null then
    v_answer := v_answer || jsonb_build_object('next_after', jsonb_build_object(
      'at', lumora_sync.cursor_time((v_last ->> 'at')::timestamptz), 'kind', v_last ->> 'kind', 'id', v_last ->> 'id'));
  end if;
  return v_answer || jsonb_build_object('has_more', v_more);
end
$$;

revoke all on function lumora_sync.max_page_rows(), lumora_sync.page_bytes(), lumora_sync.size_of(text), lumora_sync.scope_of(text),
  lumora_sync.after_cursor(text, text, text, text), lumora_sync.cursor_time(timestamptz) from public, anon;
grant execute on function lumora_sync.max_page_rows(), lumora_sync.page_bytes(), lumora_sync.size_of(text), lumora_sync.scope_of(text),
  lumora_sync.after_cursor(text, text, text, text), lumora_sync.cursor_time(timestamptz)
  to authenticated, service_role;
revoke all on function public.get_changes_since(text, timestamptz, integer, jsonb) from public, anon, authenticated;
grant execute on function public.get_changes_since(text, timestamptz, integer, jsonb) to authenticated, service_role;
